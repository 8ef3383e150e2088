/*
 * Tests Registry against hive files kept under a temporary directory that each test exports as
 * VIMO_ROOT, so every test starts from an empty store. Values are written through one Registry
 * object and read back through another, or through the same one after reopening keys. The tests
 * check that names match case-insensitively but keep the case first written, that paths can be
 * relative or absolute, that typed reads raise RegistryError on a mismatch, and that subtrees can
 * be deleted and copied. They also check separate hives, read-only keys, and hive files that are
 * damaged, malformed, too deep or written by several threads. Several tests write the hive file
 * directly with QFile at the path hiveFileName gives, to see how Registry reacts to content it did
 * not write.
 */
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using vimo::Registry;
using vimo::RegistryError;
using vimo::RegistryHive;
using vimo::RegistryValueType;

namespace {

// SetUp exports the temporary path before the test body makes any Registry. TearDown removes the
// variable so no later test sees a directory that is already deleted.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("VIMO_ROOT", FRoot.path().toUtf8()); }
    void TearDown() override { qunsetenv("VIMO_ROOT"); }
    // Made with the fixture, so its path exists before SetUp reads it, and the directory is
    // removed together with the fixture.
    QTemporaryDir FRoot;
};

TEST_F(RegistryTest, TypedValuesReadBackFromAFreshObject)
{
    // The writer opens the key with a leading backslash and the reader without one, and both must
    // reach the same key.
    Registry writer(RegistryHive::LocalMachine);
    ASSERT_TRUE(writer.openKey("\\SOFTWARE\\Kestrova\\Test", true));
    writer.writeString("Text", QString::fromUtf8("Åsa ö \"q\""));
    writer.writeExpandString("Expand", "%TEMP%\\x");
    // -1 and an all-ones QWord check that the full width of each type survives storage, with the
    // DWord read back as signed.
    writer.writeInteger("Dword", -1);
    writer.writeQWord("Qword", 0xFFFFFFFFFFFFFFFFull);
    // The explicit length 3 keeps the leading zero byte, and what follows it, in the array.
    writer.writeBinary("Bin", QByteArray("\x00\x01\xFF", 3));
    // The empty middle entry checks that a multi-string keeps empty strings and their position.
    writer.writeMultiString("Multi", {"a", "", "c d"});

    Registry reader(RegistryHive::LocalMachine);
    ASSERT_TRUE(reader.openKey("SOFTWARE\\Kestrova\\Test", false));
    EXPECT_EQ(reader.readString("Text"), QString::fromUtf8("Åsa ö \"q\""));
    EXPECT_EQ(reader.readString("Expand"), "%TEMP%\\x");
    EXPECT_EQ(reader.readInteger("Dword"), -1);
    EXPECT_EQ(reader.readQWord("Qword"), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(reader.readBinary("Bin"), QByteArray("\x00\x01\xFF", 3));
    EXPECT_EQ(reader.readMultiString("Multi"), QStringList({"a", "", "c d"}));

    // A name that was never written must report None rather than raise.
    const struct { const char *name; RegistryValueType type; } types[] = {
        {"Text", RegistryValueType::String},   {"Expand", RegistryValueType::ExpandString},
        {"Dword", RegistryValueType::DWord},   {"Qword", RegistryValueType::QWord},
        {"Bin", RegistryValueType::Binary},    {"Multi", RegistryValueType::MultiString},
        {"Missing", RegistryValueType::None},
    };
    for (const auto &t : types)
        EXPECT_EQ(reader.valueType(t.name), t.type) << t.name;
    // Expected in the order the values were first written, not sorted.
    EXPECT_EQ(reader.valueNames(), QStringList({"Text", "Expand", "Dword", "Qword", "Bin", "Multi"}));
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirCase)
{
    Registry reg;
    ASSERT_TRUE(reg.openKey("\\Software\\Kestrova\\VimoDUX_v7", true));
    reg.writeString("Server", "one");
    reg.writeString("SERVER", "two");  // the same value
    // Writing SERVER replaced the data of Server, but the stored name keeps its first spelling.
    EXPECT_EQ(reg.valueNames(), QStringList({"Server"}));
    EXPECT_EQ(reg.readString("server"), "two");

    EXPECT_TRUE(reg.keyExists("\\SOFTWARE\\KESTROVA\\vimodux_V7"));
    ASSERT_TRUE(reg.openKey("\\SOFTWARE\\kestrova", false));
    // currentPath echoes the spelling passed to openKey, without the leading backslash, even
    // though the stored key is spelled differently.
    EXPECT_EQ(reg.currentPath(), "SOFTWARE\\kestrova");
    // keyNames returns the stored spelling, not the spelling used in the lookup above.
    EXPECT_EQ(reg.keyNames(), QStringList({"VimoDUX_v7"}));
    // A second create under another case makes no twin.
    ASSERT_TRUE(reg.openKey("\\software\\KESTROVA\\VIMODUX_V7", true));
    ASSERT_TRUE(reg.openKey("\\Software\\Kestrova", false));
    EXPECT_EQ(reg.keyNames().size(), 1);
}

TEST_F(RegistryTest, RelativeAndAbsolutePathsAndMissingKeys)
{
    Registry reg;
    // Opening a missing key without create fails and leaves no key open, so currentPath stays
    // empty.
    EXPECT_FALSE(reg.openKey("\\A\\B", false));
    EXPECT_EQ(reg.currentPath(), "");
    ASSERT_TRUE(reg.openKey("A", true));
    // A path without a leading backslash is relative to the open key: B\C lands under A, giving
    // A\B\C.
    ASSERT_TRUE(reg.openKey("B\\C", true));  // below A
    EXPECT_EQ(reg.currentPath(), "A\\B\\C");
    EXPECT_TRUE(reg.keyExists("\\A\\B\\C"));
    // A leading backslash starts from the root, so B, which exists only below A, is not found.
    EXPECT_FALSE(reg.keyExists("\\B"));
    EXPECT_FALSE(reg.openKey("Nope", false));
    EXPECT_EQ(reg.currentPath(), "A\\B\\C");  // a failed open keeps the open key
}

TEST_F(RegistryTest, ReadingAbsentOrMistypedValuesRaises)
{
    Registry reg;
    ASSERT_TRUE(reg.openKey("\\K", true));
    reg.writeString("S", "5");
    reg.writeInteger("I", 5);
    // A missing string reads as empty, while every other read of a missing or differently typed
    // value throws. A string holding digits does not count as an integer.
    EXPECT_EQ(reg.readString("Absent"), "");
    EXPECT_THROW(reg.readInteger("Absent"), RegistryError);
    EXPECT_THROW(reg.readInteger("S"), RegistryError);
    EXPECT_THROW(reg.readString("I"), RegistryError);
    // A DWord does not read as a QWord either, so the two integer widths are kept apart.
    EXPECT_THROW(reg.readQWord("I"), RegistryError);
    EXPECT_THROW(reg.readBinary("S"), RegistryError);
    EXPECT_THROW(reg.readMultiString("S"), RegistryError);
}

TEST_F(RegistryTest, DeleteKeyTakesTheSubtreeAndDeleteValueOneValue)
{
    Registry reg;
    ASSERT_TRUE(reg.openKey("\\Top\\Mid\\Leaf", true));
    reg.writeInteger("x", 1);
    // Reopening an ancestor without create works because creating Leaf made every key on its path.
    ASSERT_TRUE(reg.openKey("\\Top", false));
    reg.writeInteger("keep", 1);
    reg.writeInteger("drop", 2);
    // deleteValue matches names case-insensitively and returns false once the value is gone.
    EXPECT_TRUE(reg.deleteValue("DROP"));
    EXPECT_FALSE(reg.deleteValue("drop"));
    EXPECT_EQ(reg.valueNames(), QStringList({"keep"}));

    // deleteKey is relative to the open key and removes Mid together with Leaf below it. Top
    // remains, now without sub-keys.
    EXPECT_TRUE(reg.deleteKey("mid"));
    EXPECT_FALSE(reg.keyExists("\\Top\\Mid\\Leaf"));
    EXPECT_FALSE(reg.deleteKey("Mid"));
    EXPECT_TRUE(reg.keyExists("\\Top"));
    EXPECT_FALSE(reg.hasSubKeys());
}

TEST_F(RegistryTest, CopyKeyCopiesTheWholeTreeAndLeavesTheSource)
{
    Registry reg;
    ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Kestrova\\VimoDUX_v7\\Database", true));
    reg.writeString("Server", "srv");
    ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Kestrova\\VimoDUX_v7", false));
    reg.writeInteger("Level", 7);

    // Both the Database sub-key with its value and the top key's own Level value must arrive at
    // the new path.
    ASSERT_TRUE(reg.copyKey("\\SOFTWARE\\Kestrova\\VimoDUX_v7", "\\SOFTWARE\\Kestrova\\VimoDUX_SQLVersion"));
    ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Kestrova\\VimoDUX_SQLVersion\\Database", false));
    EXPECT_EQ(reg.readString("Server"), "srv");
    ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Kestrova\\VimoDUX_SQLVersion", false));
    EXPECT_EQ(reg.readInteger("Level"), 7);
    EXPECT_TRUE(reg.keyExists("\\SOFTWARE\\Kestrova\\VimoDUX_v7\\Database"));

    // A missing source returns false and must not create the destination.
    EXPECT_FALSE(reg.copyKey("\\Nothing", "\\Else"));
    EXPECT_FALSE(reg.keyExists("\\Else"));
    // Copying into its own sub-key copies what was there, once.
    ASSERT_TRUE(reg.copyKey("\\SOFTWARE\\Kestrova\\VimoDUX_v7", "\\SOFTWARE\\Kestrova\\VimoDUX_v7\\Backup"));
    EXPECT_TRUE(reg.keyExists("\\SOFTWARE\\Kestrova\\VimoDUX_v7\\Backup\\Database"));
    EXPECT_FALSE(reg.keyExists("\\SOFTWARE\\Kestrova\\VimoDUX_v7\\Backup\\Backup"));
}

TEST_F(RegistryTest, HivesAreSeparate)
{
    // Each Registry stays bound to its hive until setRootKey switches it.
    Registry user(RegistryHive::CurrentUser);
    ASSERT_TRUE(user.openKey("\\Only\\User", true));
    Registry machine(RegistryHive::LocalMachine);
    EXPECT_FALSE(machine.keyExists("\\Only\\User"));
    machine.setRootKey(RegistryHive::CurrentUser);
    EXPECT_TRUE(machine.keyExists("\\Only\\User"));
}

TEST_F(RegistryTest, ReadOnlyKeyRefusesWrites)
{
    Registry reg;
    ASSERT_TRUE(reg.openKey("\\K", true));
    // After openKeyReadOnly, writes through this object throw, and the refused write must leave no
    // value behind.
    ASSERT_TRUE(reg.openKeyReadOnly("\\K"));
    EXPECT_THROW(reg.writeInteger("x", 1), RegistryError);
    EXPECT_FALSE(reg.valueExists("x"));
}

TEST_F(RegistryTest, DamagedHiveRaisesInsteadOfBeingOverwritten)
{
    // reg is default-constructed and its hive is then overwritten through the CurrentUser file
    // name, so this test relies on the default hive being CurrentUser.
    Registry reg;
    ASSERT_TRUE(reg.openKey("\\K", true));
    QFile file(Registry::hiveFileName(RegistryHive::CurrentUser));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();
    // Both a read and a write must throw instead of treating the hive as empty. The final check
    // shows the write did not replace the damaged bytes.
    EXPECT_THROW(reg.keyExists("\\K"), RegistryError);
    EXPECT_THROW(reg.writeInteger("x", 1), RegistryError);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{not json"));
}

// A hive is a text file an administrator may edit by hand: a well-formed file whose keys or
// values are malformed must raise the registry's own error, never a JSON library exception that
// callers do not expect (the start-up only guards against RegistryError).
TEST_F(RegistryTest, MalformedEntriesInAWellFormedHiveRaiseRegistryError)
{
    // Every entry parses as JSON but breaks the shape a hive needs: data that does not fit the
    // declared type, a value without a name, a key without values or keys, a key that is not an
    // object, or keys held in an object instead of an array.
    const char *const hives[] = {
        R"({"name":"","values":[],"keys":[{"name":"K","values":[{"name":"v","type":"REG_DWORD","data":"x"}],"keys":[]}]})",
        R"({"name":"","values":[],"keys":[{"name":"K","values":[{"name":"v","type":"REG_SZ","data":7}],"keys":[]}]})",
        R"({"name":"","values":[],"keys":[{"name":"K","values":[{"name":"v","type":"REG_MULTI_SZ","data":[1]}],"keys":[]}]})",
        R"({"name":"","values":[],"keys":[{"name":"K","values":[{"type":"REG_SZ","data":"a"}],"keys":[]}]})",
        R"({"name":"","values":[],"keys":[{"name":"K"}]})",
        R"({"name":"","values":[],"keys":[7]})",
        R"({"name":"","values":[],"keys":{}})",
    };
    for (const char *hive : hives) {
        QFile file(Registry::hiveFileName(RegistryHive::CurrentUser));
        // No Registry has written in this test yet, so the hive's directory may not exist.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file.fileName()).path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(hive);
        file.close();
        Registry reg;
        // If openKey returns false without throwing, the expectation fails. So each hive must
        // raise RegistryError, either on open or on one of the reads.
        EXPECT_THROW(
            {
                if (reg.openKey("\\K", false)) {
                    reg.valueNames();
                    reg.readInteger("v");
                    reg.readString("v");
                    reg.readMultiString("v");
                }
            },
            RegistryError)
            << hive;
    }
}

TEST_F(RegistryTest, HiveNestedTooDeepIsDamagedAndNoKeyIsMadeTooDeep)
{
    // Tens of thousands of levels: checking such a hive must not overflow the stack.
    const int depth = 50000;
    // Each level adds 34 bytes, 32 opening and 2 closing, so reserving 40 per level allocates the
    // buffer once.
    QByteArray hive;
    hive.reserve(depth * 40);
    for (int i = 0; i < depth; ++i)
        hive += R"({"name":"k","values":[],"keys":[)";
    hive += R"({"name":"k","values":[],"keys":[]})";
    for (int i = 0; i < depth; ++i)
        hive += "]}";
    QFile file(Registry::hiveFileName(RegistryHive::CurrentUser));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file.fileName()).path()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(hive);
    file.close();
    Registry reg;
    // The hive must be refused as damaged: reading throws, and creating a key returns false
    // without rewriting the file.
    EXPECT_THROW(reg.keyExists("\\k"), RegistryError);
    EXPECT_FALSE(reg.openKey("\\k", true));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), hive.size()) << "a damaged hive is left as it is";
    file.close();
    // Removing the file lets the depth-limit part start from an empty hive.
    ASSERT_TRUE(QFile::remove(file.fileName()));

    // The deepest key Windows allows can be made; one more level cannot.
    QString path;
    // 512 levels of k must be accepted. One more level must fail both ways, false from openKey and
    // an exception from createKey, and the deepest key must survive the failed attempts.
    for (int i = 0; i < 512; ++i)
        path += QStringLiteral("\\k");
    EXPECT_TRUE(reg.openKey(path, true));
    EXPECT_FALSE(reg.openKey(path + QStringLiteral("\\k"), true));
    EXPECT_THROW(reg.createKey(path + QStringLiteral("\\k")), RegistryError);
    EXPECT_TRUE(reg.keyExists(path));
}

TEST_F(RegistryTest, HiveIsWrittenCompactly)
{
    // Indentation would make the file grow with the square of the depth.
    QString path;
    // Each compact level costs about 39 bytes. A limit of 64 per level leaves room for the value,
    // while indenting 200 levels would add far more than that.
    for (int i = 0; i < 200; ++i)
        path += QStringLiteral("\\Nyckel");
    Registry reg;
    ASSERT_TRUE(reg.openKey(path, true));
    reg.writeString("v", "x");
    const qint64 size = QFileInfo(Registry::hiveFileName(RegistryHive::CurrentUser)).size();
    EXPECT_LT(size, 200 * 64) << size;
    EXPECT_EQ(reg.readString("v"), "x");
}

TEST_F(RegistryTest, ConcurrentWritersLoseNoValue)
{
    // Four threads each write 25 differently named values to one key, so all 100 names must be
    // there afterwards. A missing name means one writer's save replaced another's.
    const int writers = 4;
    const int perWriter = 25;
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey("\\Shared", true));
    }
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([w] {
            Registry reg;
            // Each thread builds its own Registry, and the threads share only the hive file.
            if (!reg.openKey("\\Shared", false))
                return;
            for (int i = 0; i < perWriter; ++i)
                reg.writeInteger(QString("w%1_%2").arg(w).arg(i), i);
        });
    }
    for (auto &t : threads)
        t.join();
    Registry reg;
    ASSERT_TRUE(reg.openKey("\\Shared", false));
    EXPECT_EQ(reg.valueNames().size(), writers * perWriter);
}

}  // namespace
