#pragma once

#include "messaging/VimoPkgTypes.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <concepts>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <typeindex>
#include <vector>

// Maps package objects to JSON objects member by member, by field name. A mapping context holds,
// per value type, an optional writer and reader of its own; every other type takes the standard
// mapping below. Objects take part by offering WriteFields/ReadFields, which name their fields
// in declaration order.

using TVimoJson = nlohmann::ordered_json;

class TVimoJsonCtx {
public:
    // A writer returns nothing when it cannot write the value: the member is then null.
    template <typename V>
    using TWriter = std::function<std::optional<TVimoJson>(const TVimoJsonCtx &, const V &)>;
    // A reader gets nullptr for an absent member (not the same as a JSON null) and returns
    // false when it could not fill the value, which fails the whole reading.
    template <typename V>
    using TReader = std::function<bool(const TVimoJsonCtx &, const TVimoJson *, V &)>;

    // A new context holds the standard date-time conversion of the mapper.
    TVimoJsonCtx();

    template <typename V>
    void RegisterWriter(TWriter<V> AWriter)
    {
        Put(FWriters, typeid(V), [AWriter](const TVimoJsonCtx &ACtx, const void *AValue) {
            return AWriter(ACtx, *static_cast<const V *>(AValue));
        });
    }
    template <typename V>
    void RegisterReader(TReader<V> AReader)
    {
        Put(FReaders, typeid(V), [AReader](const TVimoJsonCtx &ACtx, const TVimoJson *AJson, void *AValue) {
            return AReader(ACtx, AJson, *static_cast<V *>(AValue));
        });
    }
    template <typename V>
    void RemoveWriter() { Remove(FWriters, typeid(V)); }
    template <typename V>
    void RemoveReader() { Remove(FReaders, typeid(V)); }

    template <typename V>
    bool HasWriter() const { return Find(FWriters, typeid(V)) != nullptr; }
    template <typename V>
    bool HasReader() const { return Find(FReaders, typeid(V)) != nullptr; }

    // The types with a writer (reader) of their own, in the order they were registered.
    std::vector<std::type_index> WriterTypes() const;
    std::vector<std::type_index> ReaderTypes() const;

    template <typename V>
    std::optional<std::optional<TVimoJson>> Write(const V &AValue) const
    {
        if (const auto *writer = Find(FWriters, typeid(V)))
            return writer->Fn(*this, &AValue);
        return std::nullopt;
    }
    template <typename V>
    std::optional<bool> Read(const TVimoJson *AJson, V &AValue) const
    {
        if (const auto *reader = Find(FReaders, typeid(V)))
            return reader->Fn(*this, AJson, &AValue);
        return std::nullopt;
    }

private:
    using TErasedWriter = std::function<std::optional<TVimoJson>(const TVimoJsonCtx &, const void *)>;
    using TErasedReader = std::function<bool(const TVimoJsonCtx &, const TVimoJson *, void *)>;
    template <typename F>
    struct TEntry {
        std::type_index Type;
        F Fn;
    };
    template <typename F>
    static void Put(std::vector<TEntry<F>> &AList, std::type_index AType, std::type_identity_t<F> AFn)
    {
        Remove(AList, AType);
        AList.push_back({AType, std::move(AFn)});
    }
    template <typename F>
    static void Remove(std::vector<TEntry<F>> &AList, std::type_index AType)
    {
        std::erase_if(AList, [&](const TEntry<F> &AEntry) { return AEntry.Type == AType; });
    }
    template <typename F>
    static const TEntry<F> *Find(const std::vector<TEntry<F>> &AList, std::type_index AType)
    {
        for (const auto &entry : AList)
            if (entry.Type == AType)
                return &entry;
        return nullptr;
    }

    std::vector<TEntry<TErasedWriter>> FWriters;
    std::vector<TEntry<TErasedReader>> FReaders;
};

// A reading that cannot fill a field.
class EVimoJsonRead : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TVimoJsonWriter;
class TVimoJsonReader;

template <typename R>
concept CJsonRecord = requires(const R &ACRec, R &ARec, TVimoJsonWriter &AWriter, TVimoJsonReader &AReader) {
    ACRec.WriteFields(AWriter);
    ARec.ReadFields(AReader);
};

class TVimoJsonWriter {
public:
    explicit TVimoJsonWriter(const TVimoJsonCtx &ACtx) : FCtx(ACtx), FObject(TVimoJson::object()) {}

    template <typename V>
    void Field(const char *AName, const V &AValue) { FObject[AName] = Value(AValue); }

    template <typename V>
    TVimoJson Value(const V &AValue) const
    {
        if (auto own = FCtx.Write(AValue))
            return own->has_value() ? std::move(**own) : TVimoJson(nullptr);
        return Standard(AValue);
    }

    const TVimoJson &Object() const { return FObject; }

private:
    static TVimoJson Standard(const QString &AValue) { return AValue.toStdString(); }
    // 8-bit texts are in the system's ANSI code page.
    static TVimoJson Standard(const QByteArray &AValue);
    static TVimoJson Standard(bool AValue) { return AValue; }
    template <typename I>
        requires(std::integral<I> && !std::same_as<I, bool>)
    static TVimoJson Standard(I AValue) { return AValue; }
    static TVimoJson Standard(double AValue) { return AValue; }
    template <typename D>
        requires requires(D d) { { d.Value } -> std::convertible_to<double>; }
    static TVimoJson Standard(const D &AValue) { return AValue.Value; }
    static TVimoJson Standard(const QColor &AValue) { return AValue.rgb() & 0xFFFFFFu; }
    static TVimoJson Standard(const QStringList &AValue);
    template <typename E>
    TVimoJson Standard(const std::vector<E> &AValue) const
    {
        TVimoJson array = TVimoJson::array();
        for (const E &element : AValue)
            array.push_back(Value(element));
        return array;
    }
    template <CJsonRecord R>
    TVimoJson Standard(const R &AValue) const
    {
        TVimoJsonWriter inner(FCtx);
        AValue.WriteFields(inner);
        return inner.Object();
    }
    template <CJsonRecord R>
    TVimoJson Standard(const R *AValue) const
    {
        return AValue ? Standard(*AValue) : TVimoJson(nullptr);
    }

    const TVimoJsonCtx &FCtx;
    TVimoJson FObject;
};

class TVimoJsonReader {
public:
    // AObject must be a JSON object; it must outlive the reader.
    TVimoJsonReader(const TVimoJsonCtx &ACtx, const TVimoJson &AObject);

    // Raises EVimoJsonRead when the member cannot fill the field.
    template <typename V>
    void Field(const char *AName, V &AValue) const { Value(Member(AName), AValue, AName); }

    // nullptr when the object has no such member.
    const TVimoJson *Member(const char *AName) const;

    template <typename V>
    void Value(const TVimoJson *AJson, V &AValue, const char *AName) const
    {
        if (auto own = FCtx.Read(AJson, AValue)) {
            if (!*own)
                Fail(AName);
            return;
        }
        if (!Standard(AJson, AValue))
            Fail(AName);
    }

    const TVimoJsonCtx &Ctx() const { return FCtx; }

private:
    [[noreturn]] static void Fail(const char *AName);

    // Texts and lists: absent or null reads as empty.
    static bool Standard(const TVimoJson *AJson, QString &AValue);
    static bool Standard(const TVimoJson *AJson, QByteArray &AValue);
    static bool Standard(const TVimoJson *AJson, QStringList &AValue);
    // Booleans and numbers must be there.
    static bool Standard(const TVimoJson *AJson, bool &AValue);
    static bool Standard(const TVimoJson *AJson, double &AValue);
    static bool Standard(const TVimoJson *AJson, QColor &AValue);
    template <typename I>
        requires(std::integral<I> && !std::same_as<I, bool>)
    static bool Standard(const TVimoJson *AJson, I &AValue)
    {
        if (!AJson || !AJson->is_number_integer())
            return false;
        if constexpr (std::is_signed_v<I>) {
            if (AJson->is_number_unsigned()) {
                const auto v = AJson->get<std::uint64_t>();
                if (v > std::uint64_t(std::numeric_limits<I>::max()))
                    return false;
                AValue = I(v);
                return true;
            }
            const auto v = AJson->get<std::int64_t>();
            if (v < std::int64_t(std::numeric_limits<I>::min()) || v > std::int64_t(std::numeric_limits<I>::max()))
                return false;
            AValue = I(v);
        } else {
            if (!AJson->is_number_unsigned())
                return false;
            const auto v = AJson->get<std::uint64_t>();
            if (v > std::uint64_t(std::numeric_limits<I>::max()))
                return false;
            AValue = I(v);
        }
        return true;
    }
    template <typename D>
        requires requires(D d) { { d.Value } -> std::convertible_to<double>; }
    static bool Standard(const TVimoJson *AJson, D &AValue) { return Standard(AJson, AValue.Value); }
    template <typename E>
    bool Standard(const TVimoJson *AJson, std::vector<E> &AValue) const
    {
        AValue.clear();
        if (!AJson || AJson->is_null())
            return true;
        if (!AJson->is_array())
            return false;
        for (const TVimoJson &element : *AJson) {
            E item{};
            Value(&element, item, "[]");
            AValue.push_back(std::move(item));
        }
        return true;
    }
    template <CJsonRecord R>
    bool Standard(const TVimoJson *AJson, R &AValue) const
    {
        if (!AJson || !AJson->is_object())
            return false;
        TVimoJsonReader inner(FCtx, *AJson);
        AValue.ReadFields(inner);
        return true;
    }

    const TVimoJsonCtx &FCtx;
    const TVimoJson &FObject;
};
