#pragma once

#include "platform/core/Exception.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <typeindex>
#include <utility>
#include <vector>

namespace vimo {

// A small dependency-injection container.
//
// A service type (usually an abstract interface) is registered with an optional name. The
// implementation is built either from declared constructor arguments (dep<T>() for another
// registration, value(x) for a fixed value), or through a delegate that receives the container.
// Declared arguments are known before anything is resolved, so build() can refuse a registration
// that names a dependency nobody registered; delegates are checked only when they run.
//
// Lifetimes: transient (a new object per resolution) or singleton (one object per container,
// held by std::shared_ptr and released with the container). A value can be registered as an
// instance. A product registered with caller arguments is made through a container-made factory:
// an interface with a `Create(args...)` member implemented by the container.
//
// Resolution without a name picks the unnamed registration of the type, or the only registration
// of the type when all of them are named.
class ContainerError : public Exception {
public:
    using Exception::Exception;
};

class Container;

namespace di {

struct Key {
    std::type_index type;
    QString name;
    bool operator<(const Key &other) const
    {
        if (type != other.type)
            return type < other.type;
        return name < other.name;
    }
};

// One dependency a registration declares: enough to check it at build time.
struct Requirement {
    std::type_index type;
    QString name;
    QString typeName;
};

struct Entry {
    std::type_index type = typeid(void);
    QString typeName;
    QString name;
    bool singleton = false;
    std::vector<Requirement> requirements;
    // Builds a new object; returns a std::shared_ptr<Service> erased to void.
    std::function<std::shared_ptr<void>(Container &)> create;
    std::vector<std::function<void(void *, Container &)>> initializers;
    // For products made with caller arguments: the creation function, kept type-erased, and
    // the type of its argument tuple, which the factory registration must match.
    std::shared_ptr<void> argCreate;
    std::type_index argSignature = typeid(void);
    // A factory registration names the product and the argument tuple it passes on.
    bool factory = false;
    std::type_index productType = typeid(void);
    QString productTypeName;
    std::type_index productSignature = typeid(void);
    std::shared_ptr<void> instance;  // the singleton, once made
};

template <typename T>
QString typeName()
{
    return QString::fromLatin1(typeid(T).name());
}

}  // namespace di

// A constructor argument taken from another registration (by name, or the default one).
template <typename T>
struct Dependency {
    QString name;
    std::shared_ptr<T> get(Container &container) const;
    di::Requirement requirement() const { return {typeid(T), name, di::typeName<T>()}; }
};

// A constructor argument taken from a registered value (Container::registerInstance).
template <typename T>
struct NamedValue {
    QString name;
    T get(Container &container) const;
    di::Requirement requirement() const { return {typeid(T), name, di::typeName<T>()}; }
};

// A constructor argument passed as it stands.
template <typename T>
struct FixedValue {
    T value;
    T get(Container &) const { return value; }
};

template <typename T>
Dependency<T> dep(const QString &name = {}) { return {name}; }
template <typename T>
NamedValue<T> namedValue(const QString &name) { return {name}; }
template <typename T>
FixedValue<std::decay_t<T>> value(T &&v) { return {std::forward<T>(v)}; }
inline FixedValue<QString> value(const char *text) { return {QString::fromUtf8(text)}; }

namespace di {
template <typename A>
void addRequirement(std::vector<Requirement> &out, const A &arg)
{
    if constexpr (requires { arg.requirement(); })
        out.push_back(arg.requirement());
}
}  // namespace di

// Fluent settings of one registration; returned by Container::registerType.
template <typename Service, typename Impl>
class Registration {
public:
    Registration(Container &container, di::Entry &entry) : FContainer(container), FEntry(entry) {}

    Registration &asSingleton()
    {
        FEntry.singleton = true;
        return *this;
    }

    Registration &asTransient()
    {
        FEntry.singleton = false;
        return *this;
    }

    // Constructor arguments in order: dep<T>(name), namedValue<T>(name) or value(x).
    template <typename... Args>
    Registration &withArgs(Args... args)
    {
        FEntry.requirements.clear();
        (di::addRequirement(FEntry.requirements, args), ...);
        FEntry.create = [args...](Container &c) -> std::shared_ptr<void> {
            // A braced list resolves the arguments left to right, in the declared order.
            std::tuple<decltype(args.get(c))...> values{args.get(c)...};
            std::shared_ptr<Service> made = std::apply(
                [](auto &&...v) { return std::make_shared<Impl>(std::move(v)...); }, values);
            return made;
        };
        return *this;
    }

    // Creation through a delegate that receives the container.
    Registration &delegateTo(std::function<std::shared_ptr<Impl>(Container &)> delegate)
    {
        FEntry.requirements.clear();
        FEntry.create = [delegate](Container &c) -> std::shared_ptr<void> {
            std::shared_ptr<Service> made = delegate(c);
            return made;
        };
        return *this;
    }

    // The constructor takes arguments that only the caller knows; the object is made by a
    // container-made factory (Container::registerFactory) or Container::resolveWith.
    template <typename... Args>
    Registration &withCallerArgs()
    {
        using Fn = std::function<std::shared_ptr<Service>(Container &, std::decay_t<Args>...)>;
        auto fn = std::make_shared<Fn>([](Container &, std::decay_t<Args>... a) {
            return std::shared_ptr<Service>(std::make_shared<Impl>(std::move(a)...));
        });
        FEntry.argCreate = fn;
        FEntry.argSignature = typeid(std::tuple<std::decay_t<Args>...>);
        FEntry.create = nullptr;
        return *this;
    }

    // Property injection: runs on every new object right after construction.
    Registration &injectProperty(std::function<void(Impl &, Container &)> setter)
    {
        FEntry.initializers.push_back([setter](void *object, Container &c) {
            setter(*static_cast<Impl *>(static_cast<Service *>(object)), c);
        });
        return *this;
    }

private:
    Container &FContainer;
    di::Entry &FEntry;
};

class Container {
public:
    Container() = default;
    ~Container();
    Container(const Container &) = delete;
    Container &operator=(const Container &) = delete;

    // Registers Impl under Service. Without withArgs/delegateTo, Impl is default-constructed.
    template <typename Service, typename Impl = Service>
    Registration<Service, Impl> registerType(const QString &name = {})
    {
        static_assert(std::is_base_of_v<Service, Impl> || std::is_same_v<Service, Impl>);
        di::Entry &entry = addEntry(typeid(Service), di::typeName<Service>(), name);
        if constexpr (std::is_default_constructible_v<Impl>)
            entry.create = [](Container &) -> std::shared_ptr<void> {
                std::shared_ptr<Service> made = std::make_shared<Impl>();
                return made;
            };
        return Registration<Service, Impl>(*this, entry);
    }

    // Registers a fixed value (an object or a plain value such as an enumeration).
    template <typename T>
    void registerInstance(T instance, const QString &name = {})
    {
        registerShared<T>(std::make_shared<T>(std::move(instance)), name);
    }

    template <typename T>
    void registerShared(std::shared_ptr<T> instance, const QString &name = {})
    {
        di::Entry &entry = addEntry(typeid(T), di::typeName<T>(), name);
        entry.singleton = true;
        entry.instance = instance;
        entry.create = [instance](Container &) -> std::shared_ptr<void> { return instance; };
    }

    // The container implements Factory, whose `Create(Args...)` resolves a new Product with
    // the caller's arguments. Args must be spelt as Factory::Create declares them.
    template <typename Factory, typename Product, typename... Args>
    void registerFactory(const QString &name = {});

    // Checks every registration and makes the container ready for resolution.
    void build();
    bool isBuilt() const { return FBuilt; }

    template <typename T>
    std::shared_ptr<T> resolve(const QString &name = {})
    {
        return std::static_pointer_cast<T>(resolveErased(typeid(T), di::typeName<T>(), name));
    }

    template <typename T>
    T resolveValue(const QString &name = {})
    {
        return *resolve<T>(name);
    }

    // Makes a product registered withCallerArgs, passing the caller's arguments.
    template <typename T, typename... Args>
    std::shared_ptr<T> resolveWith(const QString &name, Args &&...args);

    bool isRegistered(const std::type_index &type, const QString &name = {}) const;
    template <typename T>
    bool isRegistered(const QString &name = {}) const { return isRegistered(typeid(T), name); }

    // Releases every registration and singleton; the container is empty and unbuilt again.
    void clear();

private:
    di::Entry &addEntry(std::type_index type, const QString &typeName, const QString &name);
    di::Entry *find(std::type_index type, const QString &name) const;
    di::Entry &findOrThrow(std::type_index type, const QString &typeName, const QString &name) const;
    std::shared_ptr<void> resolveErased(std::type_index type, const QString &typeName,
                                        const QString &name);
    std::shared_ptr<void> makeNew(di::Entry &entry);
    void checkRequirement(const di::Entry &owner, const di::Requirement &req) const;
    void checkFactory(const di::Entry &entry) const;
    void checkCycles() const;
    void visit(const di::Entry *entry, std::vector<const di::Entry *> &path,
               std::vector<const di::Entry *> &done) const;

    std::multimap<std::type_index, std::unique_ptr<di::Entry>> FEntries;
    std::vector<std::shared_ptr<void>> FMadeSingletons;  // in the order they were made
    bool FBuilt = false;
    std::recursive_mutex FMutex;
};

// The process-wide container.
Container &globalContainer();

// ---------------------------------------------------------------------------------------------

template <typename T>
std::shared_ptr<T> Dependency<T>::get(Container &container) const
{
    return container.resolve<T>(name);
}

template <typename T>
T NamedValue<T>::get(Container &container) const
{
    return container.resolveValue<T>(name);
}

template <typename T, typename... Args>
std::shared_ptr<T> Container::resolveWith(const QString &name, Args &&...args)
{
    if (!FBuilt)
        throw ContainerError(QStringLiteral("The container is not built"));
    di::Entry &entry = findOrThrow(typeid(T), di::typeName<T>(), name);
    using Fn = std::function<std::shared_ptr<T>(Container &, std::decay_t<Args>...)>;
    if (!entry.argCreate || entry.argSignature != typeid(std::tuple<std::decay_t<Args>...>))
        throw ContainerError(QStringLiteral("%1 is not registered with these caller arguments")
                                 .arg(entry.typeName));
    std::shared_ptr<T> made = (*std::static_pointer_cast<Fn>(entry.argCreate))(
        *this, std::forward<Args>(args)...);
    for (const auto &init : entry.initializers)
        init(made.get(), *this);
    return made;
}

namespace di {
template <typename Factory, typename Product, typename... Args>
class ContainerMadeFactory final : public Factory {
public:
    ContainerMadeFactory(Container &container, QString productName)
        : FContainer(container), FProductName(std::move(productName)) {}

    std::shared_ptr<Product> Create(Args... args) override
    {
        return FContainer.resolveWith<Product>(FProductName, std::forward<Args>(args)...);
    }

private:
    Container &FContainer;
    QString FProductName;
};
}  // namespace di

template <typename Factory, typename Product, typename... Args>
void Container::registerFactory(const QString &name)
{
    di::Entry &entry = addEntry(typeid(Factory), di::typeName<Factory>(), name);
    entry.singleton = true;
    entry.factory = true;
    entry.productType = typeid(Product);
    entry.productTypeName = di::typeName<Product>();
    entry.productSignature = typeid(std::tuple<std::decay_t<Args>...>);
    entry.create = [](Container &c) -> std::shared_ptr<void> {
        std::shared_ptr<Factory> made =
            std::make_shared<di::ContainerMadeFactory<Factory, Product, Args...>>(c, QString());
        return made;
    };
}

}  // namespace vimo
