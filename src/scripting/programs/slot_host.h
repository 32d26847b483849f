// The script host of one robot slot. It speaks either language: setting the
// language switches to that engine (created on first use) for the code added
// afterwards, as the slot's next robot may be written in the other one.
#pragma once

#include <memory>

#include "scripting/script_host.h"

namespace gorvik {

class SlotHost : public ScriptHost {
public:
    SlotHost();
    ~SlotHost() override;

    void setLanguage(std::string_view language);

    std::string_view language() const override { return engine_->language(); }
    void setSafeSubset(bool safe) override;
    void reset() override {
        timeouts_ = 0;
        engine_->reset();
    }
    void addObject(const std::string& name, ScriptObject* object, bool globalMembers) override {
        engine_->addObject(name, object, globalMembers);
    }
    bool addCode(std::string_view text) override { return engine_->addCode(text); }
    // A program whose routines ran out of time maxTimeoutsPerGame times in
    // one game sits out the rest of it: run() then fails at once, without a
    // notification. "Init" starts a new game and gives it a fresh count.
    // Otherwise a program that always loops would cost the whole time-out in
    // every turn, and a match of such robots would last for days.
    static constexpr int maxTimeoutsPerGame = 3;
    bool run(std::string_view name, std::span<const Value> args, Value& result) override;
    bool executeStatement(std::string_view text) override { return engine_->executeStatement(text); }
    bool eval(std::string_view text, Value& result) override { return engine_->eval(text, result); }
    const ScriptError& error() const override { return engine_->error(); }
    void clearError() override { engine_->clearError(); }
    void setErrorHandler(std::function<void()> onError) override;
    void setTimeout(int ms) override;
    void setEnv(ScriptEnv env) override;
    void setMemoryLimit(int64_t bytes) override;

private:
    std::unique_ptr<ScriptHost> make(std::string_view language);

    std::unique_ptr<ScriptHost> engine_;
    bool safe_ = true;
    int timeoutMs_ = defaultTimeoutMs;
    int64_t memoryLimit_ = 0;
    int timeouts_ = 0;  // in the current game
    bool sawTimeout_ = false;
    ScriptEnv env_;
    std::function<void()> onError_;
};

}  // namespace gorvik
