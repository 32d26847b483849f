#include "scripting/programs/program_check.h"

#include "scripting/jscript/jscript_host.h"
#include "scripting/loading.h"
#include "scripting/vbscript/vbscript_host.h"

namespace gorvik {

ScriptError checkProgram(const std::string& text, bool jscript) {
    if (jscript) {
        JScriptHost host;
        if (host.check(text)) return {};
        return host.error();
    }
    VBScriptHost host;
    if (host.check(replaceEndif(text))) return {};
    return host.error();
}

}  // namespace gorvik
