// A JScript host with the test object added as "rba" (members global), and a
// record of every error notification with the error as it stood then.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jscript/test_object.h"
#include "scripting/jscript/jscript_host.h"

namespace gorvik::test {

class JScriptHostTest : public testing::Test {
protected:
    JScriptHost host;
    TestObject rba;
    std::vector<ScriptError> notified;

    void SetUp() override {
        host.setErrorHandler([this] { notified.push_back(host.error()); });
        load("");
    }

    // What the game does when it loads a robot.
    void load(const std::string& program) {
        host.reset();
        host.addObject("rba", &rba, true);
        ASSERT_TRUE(host.addCode(program)) << host.error().description;
    }

    Value evalOk(const std::string& expr) {
        Value v;
        EXPECT_TRUE(host.eval(expr, v)) << expr << ": " << host.error().description;
        return v;
    }

    Value runOk(const std::string& name, std::vector<Value> args = {}) {
        Value v;
        EXPECT_TRUE(host.run(name, args, v)) << name << ": " << host.error().description;
        return v;
    }
};

}  // namespace gorvik::test
