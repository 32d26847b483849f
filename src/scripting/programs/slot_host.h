// The script host of one robot slot. It speaks every language of
// scripting/languages.h: setting the language (by its name; an unknown name
// gives the table's first) switches to that engine for the code added
// afterwards, as the slot's next robot may be written in another one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
        game_ = {};
        satOutLastGame_ = false;
        engine_->reset();
    }
    void addObject(const std::string& name, ScriptObject* object, bool globalMembers) override {
        engine_->addObject(name, object, globalMembers);
    }
    bool addCode(std::string_view text) override { return engine_->addCode(text); }
    // A program sits out the rest of a game (run() then fails at once,
    // without a notification) when in that game
    // - its routines ran out of time maxTimeoutsPerGame times, or once when
    //   it sat out the game before: a program that always loops costs three
    //   time-outs in its first game and one in each game after;
    // - its routines used more processor time than the allowance, counted
    //   without the requests it made to other programs and without the time
    //   it spent stopped in a debugger: a program that is always slow but
    //   never quite times out stops there.
    // "Init" starts a new game with a fresh count. The ScriptEnv's sitsOut
    // hears of it once per game.
    static constexpr int maxTimeoutsPerGame = 3;
    static constexpr int64_t defaultCpuAllowanceMs = 30000;
    bool run(std::string_view name, std::span<const Value> args, Value& result) override;
    // The processor allowance per game in milliseconds; 0: none.
    void setCpuAllowance(int64_t ms) { cpuAllowanceMs_ = ms; }
    // The slot this host serves, as sitsOut names it.
    void setSlot(int slot) { slot_ = slot; }  // before any call runs
    bool sittingOut() const { return game_.sitsOut; }
    int64_t cpuUsedUs() const { return game_.cpuUs; }
    bool executeStatement(std::string_view text) override { return engine_->executeStatement(text); }
    bool eval(std::string_view text, Value& result) override { return engine_->eval(text, result); }
    const ScriptError& error() const override { return engine_->error(); }
    void clearError() override { engine_->clearError(); }
    void setErrorHandler(std::function<void()> onError) override;
    void setTimeout(int ms) override;
    void setEnv(ScriptEnv env) override;
    void setMemoryLimit(int64_t bytes) override;
    // The current engine's: another language brings another debugger.
    ScriptDebugger* debugger() override { return engine_->debugger(); }

private:
    std::unique_ptr<ScriptHost> make(std::string_view language);
    ScriptEnv engineEnv();

    std::unique_ptr<ScriptHost> engine_;
    bool safe_ = true;
    int timeoutMs_ = defaultTimeoutMs;
    int64_t memoryLimit_ = 0;
    struct Game {
        int timeouts = 0;
        int64_t cpuUs = 0;
        bool sitsOut = false;
    };
    void sitOut(const std::string& why);

    Game game_;                   // the current game
    bool satOutLastGame_ = false;
    int64_t cpuAllowanceMs_ = defaultCpuAllowanceMs;
    int slot_ = -1;
    bool sawTimeout_ = false;
    ScriptEnv env_;
    std::function<void()> onError_;
};

}  // namespace gorvik
