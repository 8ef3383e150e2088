/*
 * Implements registration, build-time checking and resolution for Container. Registrations live in
 * FEntries, a multimap keyed by service type. addEntry is refused once build() has set FBuilt, and
 * resolveErased is refused until then, so calls must go register, build, then resolve. build
 * checks duplicates, constructibility, declared requirements, factory signatures and cycles.
 * Resolution goes through find, then either makes a new object or makes and caches the singleton
 * under FMutex, also recording it in FMadeSingletons so clear() can release it in reverse order.
 */
#include "platform/di/Container.h"

#include <algorithm>

namespace vimo {

namespace {

QString describe(const QString &typeName, const QString &name)
{
    // Produces either the type name alone or the type name followed by the quoted name.
    return name.isEmpty() ? typeName : QStringLiteral("%1 \"%2\"").arg(typeName, name);
}

}  // namespace

Container::~Container() { clear(); }

void Container::clear()
{
    std::lock_guard lock(FMutex);
    // Release the singletons before the registrations, newest first, so that a singleton that
    // holds an older one goes first. Registered values were never made, so they go last.
    for (auto &[type, entry] : FEntries)
        entry->instance.reset();
    while (!FMadeSingletons.empty())
        FMadeSingletons.pop_back();
    // Destroying the entries also drops the create lambdas, including the references that
    // registered values keep in their captures.
    FEntries.clear();
    // After clearing, registration is open again.
    FBuilt = false;
}

di::Entry &Container::addEntry(std::type_index type, const QString &typeName, const QString &name)
{
    std::lock_guard lock(FMutex);
    if (FBuilt)
        throw ContainerError(QStringLiteral("Cannot register %1 after the container is built")
                                 .arg(describe(typeName, name)));
    // The entry is heap-held, so the reference returned to Registration stays valid while it
    // remains in FEntries.
    auto entry = std::make_unique<di::Entry>();
    entry->type = type;
    entry->typeName = typeName;
    entry->name = name;
    di::Entry &ref = *entry;
    // Duplicates are accepted here and only rejected by build().
    FEntries.emplace(type, std::move(entry));
    return ref;
}

di::Entry *Container::find(std::type_index type, const QString &name) const
{
    // An exact name match wins. Otherwise an empty name falls back on the single registration of
    // the type: with only "a" registered, find(type, "") returns "a", but with "a" and "b" it
    // returns null.
    auto [first, last] = FEntries.equal_range(type);
    di::Entry *only = nullptr;
    int count = 0;
    for (auto it = first; it != last; ++it) {
        if (it->second->name == name)
            return it->second.get();
        only = it->second.get();
        ++count;
    }
    // The default resolution falls back on the one registration of the type.
    return name.isEmpty() && count == 1 ? only : nullptr;
}

di::Entry &Container::findOrThrow(std::type_index type, const QString &typeName,
                                  const QString &name) const
{
    if (di::Entry *entry = find(type, name))
        return *entry;
    // Separates an ambiguous default from a type that is not registered at all.
    if (name.isEmpty() && FEntries.count(type) > 1)
        throw ContainerError(QStringLiteral("%1 has several named registrations and no default")
                                 .arg(typeName));
    throw ContainerError(QStringLiteral("%1 is not registered").arg(describe(typeName, name)));
}

bool Container::isRegistered(const std::type_index &type, const QString &name) const
{
    return find(type, name) != nullptr;
}

void Container::checkRequirement(const di::Entry &owner, const di::Requirement &req) const
{
    // Uses the same lookup rule as resolution, so a requirement that passes here resolves later.
    if (find(req.type, req.name))
        return;
    throw ContainerError(QStringLiteral("%1 needs %2, which is not registered unambiguously")
                             .arg(describe(owner.typeName, owner.name),
                                  describe(req.typeName, req.name)));
}

void Container::checkFactory(const di::Entry &entry) const
{
    // The product is looked up under the default name only.
    const di::Entry *product = find(entry.productType, QString());
    if (!product)
        throw ContainerError(QStringLiteral("Factory %1 makes %2, which is not registered")
                                 .arg(describe(entry.typeName, entry.name), entry.productTypeName));
    // The argument tuple of decayed types must be identical on both sides.
    if (!product->argCreate || product->argSignature != entry.productSignature)
        throw ContainerError(
            QStringLiteral("Factory %1 passes arguments that %2 is not registered to take")
                .arg(describe(entry.typeName, entry.name), entry.productTypeName));
}

void Container::build()
{
    std::lock_guard lock(FMutex);
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
        const di::Entry &entry = *it->second;
        // Each entry is compared only with earlier entries of its type, so a duplicate pair is
        // reported once.
        auto [first, last] = FEntries.equal_range(it->first);
        for (auto other = first; other != it; ++other)
            if (other->second->name == entry.name)
                throw ContainerError(entry.name.isEmpty()
                    ? QStringLiteral("%1 has two default registrations").arg(entry.typeName)
                    : QStringLiteral("%1 is registered twice").arg(describe(entry.typeName, entry.name)));
        // Happens when registerType gets a non-default-constructible Impl and no withArgs or
        // delegateTo.
        if (!entry.create && !entry.argCreate)
            throw ContainerError(QStringLiteral("%1 has no way to be constructed")
                                     .arg(describe(entry.typeName, entry.name)));
        for (const auto &req : entry.requirements)
            checkRequirement(entry, req);
        if (entry.factory)
            checkFactory(entry);
    }
    // Runs after every requirement is known to resolve, so find inside visit never returns null.
    checkCycles();
    FBuilt = true;
}

void Container::checkCycles() const
{
    // Shared across roots so that each entry is explored once; path holds only the current chain.
    std::vector<const di::Entry *> done;
    for (const auto &[type, entry] : FEntries) {
        std::vector<const di::Entry *> path;
        visit(entry.get(), path, done);
    }
}

void Container::visit(const di::Entry *entry, std::vector<const di::Entry *> &path,
                      std::vector<const di::Entry *> &done) const
{
    if (std::find(done.begin(), done.end(), entry) != done.end())
        return;
    // Meeting an entry already on the path is a cycle: if A needs B and B needs A, the path [A, B]
    // reaches A again.
    if (std::find(path.begin(), path.end(), entry) != path.end())
        throw ContainerError(QStringLiteral("%1 depends on itself")
                                 .arg(describe(entry->typeName, entry->name)));
    path.push_back(entry);
    for (const auto &req : entry->requirements)
        visit(find(req.type, req.name), path, done);
    path.pop_back();
    done.push_back(entry);
}

std::shared_ptr<void> Container::makeNew(di::Entry &entry)
{
    // Entries registered withCallerArgs have no create function and can only be made through
    // resolveWith.
    if (!entry.create)
        throw ContainerError(QStringLiteral("%1 takes caller arguments; make it through its factory")
                                 .arg(describe(entry.typeName, entry.name)));
    std::shared_ptr<void> made = entry.create(*this);
    // Initializers run in the order the injectProperty calls were made.
    for (const auto &init : entry.initializers)
        init(made.get(), *this);
    return made;
}

std::shared_ptr<void> Container::resolveErased(std::type_index type, const QString &typeName,
                                               const QString &name)
{
    if (!FBuilt)
        throw ContainerError(QStringLiteral("The container is not built"));
    di::Entry &entry = findOrThrow(type, typeName, name);
    // Transients are made without taking the lock.
    if (!entry.singleton)
        return makeNew(entry);
    // Singletons are made once even when two threads ask at the same time. The lock is
    // recursive because making a singleton resolves its own dependencies.
    std::lock_guard lock(FMutex);
    if (!entry.instance) {
        entry.instance = makeNew(entry);
        FMadeSingletons.push_back(entry.instance);
    }
    return entry.instance;
}

Container &globalContainer()
{
    // A function-local static, so it is initialised on first use and destroyed at exit, and its
    // destructor calls clear().
    static Container container;
    return container;
}

}  // namespace vimo
