#include "scripting/jscript/jscript_bridge.h"

#include <cmath>
#include <cstdint>

#include <QJSEngine>
#include <QString>

namespace gorvik {

QJSValue toJs(const Value& v, QJSEngine* engine) {
    switch (v.type) {
    case Value::Type::Null: return QJSValue(QJSValue::NullValue);
    case Value::Type::Bool: return QJSValue(v.b);
    case Value::Type::Int: return QJSValue(static_cast<int>(v.i));
    case Value::Type::Double: return QJSValue(v.d);
    case Value::Type::String:
        return QJSValue(QString::fromLatin1(v.s.data(), static_cast<qsizetype>(v.s.size())));
    case Value::Type::Array: {
        if (!engine) break;
        // A fresh array of this program's own (see Value).
        const quint32 n = v.items ? static_cast<quint32>(v.items->size()) : 0;
        QJSValue out = engine->newArray(n);
        for (quint32 k = 0; k < n; ++k) out.setProperty(k, toJs((*v.items)[k], engine));
        return out;
    }
    case Value::Type::Empty:
    case Value::Type::Object: break;
    }
    return QJSValue(QJSValue::UndefinedValue);
}

namespace {

// What one conversion of nested arrays may still hold (see Value).
struct Crossing {
    size_t items = Value::maxItems;
    int depth = 0;
};

bool fromJsIn(const QJSValue& v, Value& out, Crossing& c) {
    if (v.isArray()) {
        const double length = v.property(QStringLiteral("length")).toNumber();
        if (!(length >= 0 && length <= static_cast<double>(c.items)) || ++c.depth > Value::maxDepth) return false;
        const auto n = static_cast<quint32>(length);
        c.items -= n;
        std::vector<Value> items(n);
        for (quint32 k = 0; k < n; ++k)
            if (!fromJsIn(v.property(k), items[k], c)) return false;
        --c.depth;
        out = Value::array(std::move(items));
        return true;
    }
    out = fromJs(v);
    return true;
}

}  // namespace

Value fromJs(const QJSValue& v) {
    if (v.isUndefined()) return Value::empty();
    if (v.isNull()) return Value::null();
    if (v.isBool()) return Value::boolean(v.toBool());
    if (v.isNumber()) {
        const double d = v.toNumber();
        // The range test comes first so the cast below is always defined.
        if (d >= INT32_MIN && d <= INT32_MAX && std::trunc(d) == d)
            return Value::integer(static_cast<int32_t>(d));
        return Value::number(d);
    }
    if (v.isArray()) {
        Crossing c;
        Value out;
        return fromJsIn(v, out, c) ? out : Value::object();
    }
    const QByteArray text = v.toString().toLatin1();
    return Value::text(std::string(text.constData(), static_cast<size_t>(text.size())));
}

const MemberInfo* JsObjectBridge::member(int index, MemberInfo::Kind kind) {
    const auto& list = object_->members();
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
    const MemberInfo* info = &list[static_cast<size_t>(index)];
    return info->kind == kind ? info : nullptr;
}

void JsObjectBridge::fail(const MemberInfo* info) {
    QString name = info ? QString::fromLatin1(info->name.data(), static_cast<qsizetype>(info->name.size()))
                        : QStringLiteral("?");
    engine_->throwError(QJSValue::TypeError,
                        QStringLiteral("Object doesn't support this property or method: ") + name);
}

QJSValue JsObjectBridge::get(int index) {
    const MemberInfo* info = member(index, MemberInfo::Kind::Property);
    Value v;
    if (!info || !info->readable || !object_->get(index, v)) {
        fail(info);
        return {};
    }
    return toJs(v);
}

// Turning an argument into a game value may run program code (an object's
// toString). When the time-out stopped that code, the member must not act on
// what is left of the value.
bool JsObjectBridge::abandoned() const { return engine_->isInterrupted(); }

void JsObjectBridge::set(int index, const QJSValue& v) {
    const MemberInfo* info = member(index, MemberInfo::Kind::Property);
    const Value value = fromJs(v);
    if (abandoned()) return;
    if (!info || !info->writable || !object_->set(index, value)) fail(info);
}

QJSValue JsObjectBridge::invoke(int index, const Value* args, int count) {
    if (abandoned()) return {};
    const MemberInfo* info = member(index, MemberInfo::Kind::Method);
    if (!info) {
        fail(info);
        return {};
    }
    // An argument left out reaches a fixed-arity member as undefined, so
    // trailing undefined arguments count as missing: fire() fails as VBScript's
    // `fire` does instead of firing with nothing.
    int given = count;
    while (given > 0 && args[given - 1].isEmpty()) --given;
    for (int k = 0; k < count; ++k)
        if (args[k].type == Value::Type::Object) {  // an array past the limits
            engine_->throwError(QJSValue::RangeError,
                                QStringLiteral("Array too large or too deeply nested to pass on: ") +
                                    QString::fromLatin1(info->name.c_str()));
            return {};
        }
    if (given < info->minArgs || count > info->maxArgs) {
        engine_->throwError(QJSValue::TypeError,
                            QStringLiteral("Wrong number of arguments: ") + QString::fromLatin1(info->name.c_str()));
        return {};
    }
    Value result;
    if (!object_->call(index, std::span<const Value>(args, static_cast<size_t>(count)), result)) {
        fail(info);
        return {};
    }
    return toJs(result, engine_);
}

QJSValue JsObjectBridge::call0(int index) { return invoke(index, nullptr, 0); }

QJSValue JsObjectBridge::call1(int index, const QJSValue& a) {
    const Value args[] = {fromJs(a)};
    return invoke(index, args, 1);
}

QJSValue JsObjectBridge::call2(int index, const QJSValue& a, const QJSValue& b) {
    const Value args[] = {fromJs(a), fromJs(b)};
    return invoke(index, args, 2);
}

QJSValue JsObjectBridge::call3(int index, const QJSValue& a, const QJSValue& b, const QJSValue& c) {
    const Value args[] = {fromJs(a), fromJs(b), fromJs(c)};
    return invoke(index, args, 3);
}

QJSValue JsObjectBridge::call4(int index, const QJSValue& a, const QJSValue& b, const QJSValue& c,
                               const QJSValue& d) {
    const Value args[] = {fromJs(a), fromJs(b), fromJs(c), fromJs(d)};
    return invoke(index, args, 4);
}

QJSValue JsObjectBridge::callList(int index, const QJSValue& list) {
    const int count = list.property(QStringLiteral("length")).toInt();
    std::vector<Value> args;
    args.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) args.push_back(fromJs(list.property(static_cast<quint32>(k))));
    return invoke(index, args.data(), count);
}

// Text as JavaScript prints it; a missing argument is empty text.
static std::string latin1Text(const QJSValue& v) {
    if (v.isUndefined()) return {};
    const QByteArray text = v.toString().toLatin1();
    return std::string(text.constData(), static_cast<size_t>(text.size()));
}

int JsHostBridge::msgBox(const QJSValue& text, const QJSValue& buttons, const QJSValue& title) {
    if (!env_->messageBox) return 1;
    return env_->messageBox(latin1Text(text), latin1Text(title), fromJs(buttons).toInt32());
}

}  // namespace gorvik
