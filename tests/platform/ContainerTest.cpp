/*
 * Tests the dependency-injection container through a fixed order of calls: register types, values,
 * delegates and factories, call `build` to check them, then resolve. The test types keep track of
 * their own lifetimes: the global `liveSettings` counts living TSettings objects and
 * `releaseOrder` collects destructor names, so tests can see when the container lets go of
 * singletons. `registerAll` is the shared set of registrations. Other tests cover what `build`
 * refuses, calls made in the wrong phase, singleton creation from several threads, and clearing
 * the global container.
 */
#include "platform/di/Container.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <thread>
#include <vector>

using vimo::Container;
using vimo::ContainerError;
using vimo::dep;
using vimo::namedValue;
using vimo::value;

namespace {

// This counter is global and never reset, so each test that makes a TSettings must release it
// before it ends; later tests expect exactly 1 while a container holds one and 0 after.
std::atomic<int> liveSettings{0};

class ISettings {
public:
    virtual ~ISettings() = default;
    virtual QString Program() const = 0;
};

class TSettings : public ISettings {
public:
    explicit TSettings(const QString &AProgram) : FProgram(AProgram) { ++liveSettings; }
    ~TSettings() override { --liveSettings; }
    QString Program() const override { return FProgram; }

private:
    QString FProgram;
};

enum class TLoginKind { Unknown, Admin };

class IDatabase {
public:
    virtual ~IDatabase() = default;
};

class TDatabase : public IDatabase {
public:
    // Members are public so tests can compare the injected objects by identity.
    TDatabase(std::shared_ptr<ISettings> ASettings, TLoginKind ALogin)
        : Settings(std::move(ASettings)), Login(ALogin) {}
    std::shared_ptr<ISettings> Settings;
    TLoginKind Login;
};

class IHandler {
public:
    virtual ~IHandler() = default;
};

class THandler : public IHandler {
public:
    // URL is not a constructor argument; it is set only by the `injectProperty` callback after
    // construction.
    THandler(std::shared_ptr<IDatabase> AData, bool AKeep) : Data(std::move(AData)), Keep(AKeep) {}
    std::shared_ptr<IDatabase> Data;
    bool Keep;
    QString URL;
};

class ILab {
public:
    virtual ~ILab() = default;
    virtual int Nr() const = 0;
    virtual QString Name() const = 0;
    virtual QString Db() const = 0;
};

class TLab : public ILab {
public:
    TLab(int ALabNr, const QString &ALabName, const QString &ADbName)
        : FNr(ALabNr), FName(ALabName), FDb(ADbName) {}
    int Nr() const override { return FNr; }
    QString Name() const override { return FName; }
    QString Db() const override { return FDb; }

private:
    int FNr;
    QString FName, FDb;
};

class TShortLab : public TLab {
public:
    // Takes only two caller arguments and uses the name for the database as well; this mismatch
    // against the three-argument factory is what `build` must refuse.
    TShortLab(int ALabNr, const QString &ALabName) : TLab(ALabNr, ALabName, ALabName) {}
};

// No implementation appears in the tests; it comes from `registerFactory`, and each `Create` call
// gives a new product built from the caller's arguments.
class ILabFactory {
public:
    virtual ~ILabFactory() = default;
    virtual std::shared_ptr<ILab> Create(int ALabNr, const QString &ALabName,
                                         const QString &ADbName) = 0;
};

// The registrations a composition root typically makes: named singletons passed by name, a
// registered value, transients with defaults from the container, a factory.
void registerAll(Container &c)
{
    // A named singleton whose only constructor argument is a literal, so Program() yields "Dux".
    c.registerType<ISettings, TSettings>("settings").withArgs(value("Dux")).asSingleton();
    // A plain value registered under a name, which `namedValue<TLoginKind>("DefaultLogin")` looks
    // up.
    c.registerInstance(TLoginKind::Admin, "DefaultLogin");
    c.registerType<IDatabase, TDatabase>("database")
        .withArgs(dep<ISettings>("settings"), namedValue<TLoginKind>("DefaultLogin"))
        .asSingleton();
    // Unnamed and without `asSingleton`, so it is the default IHandler and each resolve makes a
    // new one. The unnamed `dep<IDatabase>()` still finds "database" because that is the only
    // IDatabase registration.
    c.registerType<IHandler, THandler>()
        .withArgs(dep<IDatabase>(), value(true))
        .injectProperty([](THandler &h, Container &) { h.URL = QStringLiteral("http://x/"); });
    // The arguments come from whoever creates it, so it can only be made through the factory; a
    // plain resolve throws.
    c.registerType<ILab, TLab>().withCallerArgs<int, const QString &, const QString &>();
    // The factory's argument types must equal the product's caller arguments exactly; `build`
    // checks this.
    c.registerFactory<ILabFactory, ILab, int, const QString &, const QString &>("labfactory");
}

}  // namespace

TEST(Container, SingletonsAreSharedTransientsAreNew)
{
    Container c;
    registerAll(c);
    c.build();
    auto h1 = c.resolve<IHandler>();
    auto h2 = c.resolve<IHandler>();
    ASSERT_NE(h1, h2);
    auto *t1 = dynamic_cast<THandler *>(h1.get());
    auto *t2 = dynamic_cast<THandler *>(h2.get());
    // Named, default and constructor-argument resolutions of a singleton all meet in one object.
    EXPECT_EQ(t1->Data, t2->Data);
    // The singleton resolved by name, by default and as a constructor argument is one object.
    EXPECT_EQ(t1->Data, c.resolve<IDatabase>("database"));
    EXPECT_EQ(t1->Data, c.resolve<IDatabase>());
    auto *db = dynamic_cast<TDatabase *>(t1->Data.get());
    EXPECT_EQ(db->Settings, c.resolve<ISettings>("settings"));
    EXPECT_EQ(db->Settings->Program(), QStringLiteral("Dux"));
    EXPECT_EQ(db->Login, TLoginKind::Admin);
    EXPECT_TRUE(t1->Keep);
    EXPECT_EQ(t1->URL, QStringLiteral("http://x/"));
}

TEST(Container, FactoryMakesANewProductPerCallWithTheCallersArguments)
{
    Container c;
    registerAll(c);
    c.build();
    auto factory = c.resolve<ILabFactory>("labfactory");
    auto a = factory->Create(7, QStringLiteral("Norr"), QStringLiteral("Lab7"));
    auto b = factory->Create(7, QStringLiteral("Norr"), QStringLiteral("Lab7"));
    ASSERT_NE(a, b);
    EXPECT_EQ(a->Nr(), 7);
    EXPECT_EQ(a->Name(), QStringLiteral("Norr"));
    EXPECT_EQ(a->Db(), QStringLiteral("Lab7"));
    EXPECT_EQ(b->Db(), QStringLiteral("Lab7"));
    // A product that needs caller arguments cannot be resolved without them.
    EXPECT_THROW(c.resolve<ILab>(), ContainerError);
}

TEST(Container, SingletonsLiveUntilTheContainerGoes)
{
    std::shared_ptr<ISettings> kept;
    {
        Container c;
        registerAll(c);
        c.build();
        c.resolve<IHandler>();
        // Exactly one TSettings exists: the one made while building the database singleton the
        // handler needed.
        EXPECT_EQ(liveSettings.load(), 1);
        kept = c.resolve<ISettings>("settings");
    }
    // Reference counted: whoever still holds it keeps it alive; the container dropped its share.
    EXPECT_EQ(liveSettings.load(), 1);
    kept.reset();
    EXPECT_EQ(liveSettings.load(), 0);
}

// A fresh container for each case; a failing `build` must throw and leave the container unbuilt.
TEST(Container, BuildRefusesBrokenRegistrations)
{
    struct Case {
        const char *what;
        std::function<void(Container &)> registrations;
    };
    const std::vector<Case> cases = {
        {"unknown dependency name",
         [](Container &c) {
             c.registerType<ISettings, TSettings>("settings").withArgs(value("Dux"));
             // "setings" matches no registration; only "settings" exists.
             c.registerType<IDatabase, TDatabase>().withArgs(dep<ISettings>("setings"),
                                                             value(TLoginKind::Admin));
         }},
        {"unknown value name",
         [](Container &c) {
             c.registerType<ISettings, TSettings>().withArgs(value("Dux"));
             c.registerType<IDatabase, TDatabase>().withArgs(dep<ISettings>(),
                                                             namedValue<TLoginKind>("Login"));
         }},
        {"two default registrations",
         [](Container &c) {
             c.registerType<ISettings, TSettings>().withArgs(value("Dux"));
             c.registerType<ISettings, TSettings>().withArgs(value("Other"));
         }},
        {"same name twice",
         [](Container &c) {
             c.registerType<ISettings, TSettings>("s").withArgs(value("Dux"));
             c.registerType<ISettings, TSettings>("s").withArgs(value("Other"));
         }},
        {"default dependency among several named ones",
         [](Container &c) {
             c.registerType<ISettings, TSettings>("a").withArgs(value("A"));
             c.registerType<ISettings, TSettings>("b").withArgs(value("B"));
             // An unnamed dependency is ambiguous when two named registrations of the interface
             // exist, so build refuses.
             c.registerType<IDatabase, TDatabase>().withArgs(dep<ISettings>(),
                                                             value(TLoginKind::Admin));
         }},
        {"no constructor chosen",
         [](Container &c) { c.registerType<ISettings, TSettings>("s"); }},
        {"factory without product", [](Container &c) {
             c.registerFactory<ILabFactory, ILab, int, const QString &, const QString &>();
         }},
        {"factory whose product takes other arguments", [](Container &c) {
             c.registerType<ILab, TShortLab>().withCallerArgs<int, const QString &>();
             c.registerFactory<ILabFactory, ILab, int, const QString &, const QString &>();
         }},
    };
    for (const auto &tc : cases) {
        Container c;
        tc.registrations(c);
        EXPECT_THROW(c.build(), ContainerError) << tc.what;
        EXPECT_FALSE(c.isBuilt()) << tc.what;
    }
}

// a needs b and b needs a; `build` finds the cycle before anything is resolved.
TEST(Container, DependencyCycleFailsAtBuild)
{
    struct INode {
        virtual ~INode() = default;
    };
    struct TNode : INode {
        explicit TNode(std::shared_ptr<INode>) {}
    };
    Container c;
    c.registerType<INode, TNode>("a").withArgs(dep<INode>("b"));
    c.registerType<INode, TNode>("b").withArgs(dep<INode>("a"));
    EXPECT_THROW(c.build(), ContainerError);
}

TEST(Container, ResolveBeforeBuildAndRegisterAfterBuildAreRefused)
{
    Container c;
    c.registerType<ISettings, TSettings>().withArgs(value("Dux"));
    // Resolving before `build` throws even for a valid registration.
    EXPECT_THROW(c.resolve<ISettings>(), ContainerError);
    c.build();
    // Registering after `build` throws.
    EXPECT_THROW(c.registerType<IHandler>(), ContainerError);
    // Resolving a type that was never registered also throws.
    EXPECT_THROW(c.resolve<IDatabase>(), ContainerError);
    EXPECT_THROW(c.resolve<ISettings>("nonesuch"), ContainerError);
}

TEST(Container, DelegateCreatesWithTheContainerAndIsResolvedEachTime)
{
    Container c;
    c.registerType<ISettings, TSettings>("settings").withArgs(value("Dux")).asSingleton();
    int calls = 0;
    // A delegate receives the container so it can resolve its own dependencies; without
    // `asSingleton` it runs on every resolve, hence two calls for two resolves.
    c.registerType<IDatabase, TDatabase>().delegateTo([&calls](Container &cc) {
        ++calls;
        return std::make_shared<TDatabase>(cc.resolve<ISettings>("settings"), TLoginKind::Unknown);
    });
    c.build();
    auto a = c.resolve<IDatabase>();
    auto b = c.resolve<IDatabase>();
    EXPECT_NE(a, b);
    EXPECT_EQ(calls, 2);
}

TEST(Container, SingletonIsMadeOnceUnderConcurrentResolution)
{
    std::atomic<int> made{0};
    Container c;
    c.registerType<ISettings, TSettings>()
        .delegateTo([&made](Container &) {
            ++made;
            // Yielding inside the delegate widens the window in which another thread could enter
            // it too; `made` staying 1 shows creation is serialised.
            std::this_thread::yield();
            return std::make_shared<TSettings>(QStringLiteral("Dux"));
        })
        .asSingleton();
    c.build();
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<ISettings>> got(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&c, &got, i] { got[i] = c.resolve<ISettings>(); });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(made.load(), 1);
    for (const auto &g : got)
        EXPECT_EQ(g, got[0]);
}

TEST(Container, ClearReleasesEverythingAndAllowsNewRegistrations)
{
    // Two calls return the same address, so the global container is one shared instance; this test
    // clears it so later users start empty.
    Container &c = vimo::globalContainer();
    EXPECT_EQ(&c, &vimo::globalContainer());
    registerAll(c);
    c.build();
    c.resolve<IHandler>();
    EXPECT_EQ(liveSettings.load(), 1);
    // `clear` drops the singletons (the counter falls to 0), returns the container to the unbuilt
    // state and removes the registrations.
    c.clear();
    EXPECT_EQ(liveSettings.load(), 0);
    EXPECT_FALSE(c.isBuilt());
    EXPECT_FALSE(c.isRegistered<ISettings>("settings"));
}

namespace {
// Each destructor appends its name here, recording the order the container releases singletons in.
std::vector<QString> releaseOrder;

class IFirst {
public:
    virtual ~IFirst() = default;
};
class TFirst : public IFirst {
public:
    ~TFirst() override { releaseOrder.push_back(QStringLiteral("first")); }
};
class ISecond {
public:
    virtual ~ISecond() = default;
};
class TSecond : public ISecond {
public:
    ~TSecond() override { releaseOrder.push_back(QStringLiteral("second")); }
};
}  // namespace

TEST(Container, SingletonsAreReleasedNewestFirst)
{
    // Neither holds the other, so only the container's own order decides; the database module
    // must outlive services made after it that still use it in their destructors.
    for (const bool secondFirst : {false, true}) {
        // Reset on each pass so the check sees only this container's releases.
        releaseOrder.clear();
        {
            Container c;
            c.registerType<IFirst, TFirst>().asSingleton();
            c.registerType<ISecond, TSecond>().asSingleton();
            c.build();
            if (secondFirst) {
                c.resolve<ISecond>();
                c.resolve<IFirst>();
            } else {
                c.resolve<IFirst>();
                c.resolve<ISecond>();
            }
        }
        // Release order follows creation order, not registration order: when ISecond is resolved
        // first, TFirst is newest and is released first, giving "first", "second".
        const std::vector<QString> want = secondFirst
            ? std::vector<QString>{"first", "second"}
            : std::vector<QString>{"second", "first"};
        EXPECT_EQ(releaseOrder, want) << "second made first: " << secondFirst;
    }
}
