#include "scripting/script_object.h"

#include <strings.h>

namespace gorvik {

int ScriptObject::find(std::string_view name) const {
    const auto& list = members();
    for (size_t k = 0; k < list.size(); ++k) {
        const std::string& m = list[k].name;
        if (m.size() == name.size() && strncasecmp(m.data(), name.data(), m.size()) == 0)
            return static_cast<int>(k);
    }
    return -1;
}

}  // namespace gorvik
