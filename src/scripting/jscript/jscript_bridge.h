// The QObjects through which JScript programs reach the game. Programs never
// see these objects themselves: each member is bound to one of their
// invokable methods with its index fixed (see jscript_host.cpp), so a member
// access costs one native call and no name lookup.
#pragma once

#include <QJSValue>
#include <QObject>

#include "scripting/script_host.h"
#include "scripting/script_object.h"
#include "scripting/value.h"

class QJSEngine;

namespace gorvik {

// Value <-> JavaScript. Empty is undefined, Null is null; numbers that are
// integral and within the 32-bit range come back as Int, other numbers as
// Double; strings are Latin-1 (characters beyond it become '?'). Arrays
// become Value Arrays and back, deep copies (an Array needs the engine to
// become an array; without one it is undefined); an array past the limits of
// Value comes back as an Object, which the callers refuse. Other objects and
// functions come back as their string form; a Value Object is undefined.
QJSValue toJs(const Value& v, QJSEngine* engine = nullptr);
Value fromJs(const QJSValue& v);

// One added ScriptObject.
class JsObjectBridge : public QObject {
    Q_OBJECT
public:
    JsObjectBridge(QJSEngine* engine, ScriptObject* object) : engine_(engine), object_(object) {}

    Q_INVOKABLE QJSValue get(int member);
    Q_INVOKABLE void set(int member, const QJSValue& v);
    // Methods of fixed arity up to four are bound to callN; the others go
    // through callList with the arguments as an array.
    Q_INVOKABLE QJSValue call0(int member);
    Q_INVOKABLE QJSValue call1(int member, const QJSValue& a);
    Q_INVOKABLE QJSValue call2(int member, const QJSValue& a, const QJSValue& b);
    Q_INVOKABLE QJSValue call3(int member, const QJSValue& a, const QJSValue& b, const QJSValue& c);
    Q_INVOKABLE QJSValue call4(int member, const QJSValue& a, const QJSValue& b, const QJSValue& c,
                               const QJSValue& d);
    Q_INVOKABLE QJSValue callList(int member, const QJSValue& args);

private:
    const MemberInfo* member(int index, MemberInfo::Kind kind);
    QJSValue invoke(int index, const Value* args, int count);
    bool abandoned() const;
    void fail(const MemberInfo* info);

    QJSEngine* engine_;
    ScriptObject* object_;
};

// The host's own global functions: MsgBox and alert.
class JsHostBridge : public QObject {
    Q_OBJECT
public:
    explicit JsHostBridge(const ScriptEnv* env) : env_(env) {}

    Q_INVOKABLE int msgBox(const QJSValue& text, const QJSValue& buttons, const QJSValue& title);

private:
    const ScriptEnv* env_;
};

}  // namespace gorvik
