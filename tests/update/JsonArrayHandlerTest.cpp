/*
 * Checks how TJsonRadioGroupHelper fills an ImageComboBox from a JSON array of link objects and
 * keeps each link's URL and command-line parameters, which are looked up by the item's value. The
 * tests pin down which elements are skipped, which ones raise and with what message, and that a
 * second fill appends rather than replaces. They also check how ImgIdx is turned into an int image
 * index.
 */
#include "update/JsonArrayHandler.h"

#include "platform/core/Exception.h"
#include "platform/ui/ImageComboBox.h"

#include <gtest/gtest.h>

namespace {

class LinkList : public ::testing::Test {
protected:
    vimo::ImageComboBox Combo;
    TJsonRadioGroupHelper Helper{&Combo};

    // Returns the message of the vimo::Exception raised by SetJSonString, or a marker when nothing
    // is raised, so a case that wrongly succeeds shows up in the comparison.
    QString MessageOf(const QString &AJson)
    {
        try {
            Helper.SetJSonString(AJson);
        } catch (const vimo::Exception &e) {
            return e.Message();
        }
        return QStringLiteral("<nothing raised>");
    }
};

// Three links, of which the middle one has an empty URL; only the first and third are expected as
// entries.
const char *const CThreeLinks = R"([
  {"URL": "http://dl.example/a/Setup1.exe", "Caption": "Första", "ImgIdx": 2, "CommandLineParams": "/S /D={PFKestrova}"},
  {"URL": "", "Caption": "Hoppas över", "ImgIdx": 0, "CommandLineParams": "x"},
  {"URL": "http://dl.example/b/Setup3.exe", "Caption": "Tredje", "ImgIdx": 0, "CommandLineParams": ""}
])";

}  // namespace

TEST_F(LinkList, EntriesSkipEmptyAddressesAndNumberTheRestInOrder)
{
    Helper.SetJSonString(QString::fromUtf8(CThreeLinks));

    ASSERT_EQ(Combo.count(), 2);
    EXPECT_EQ(Combo.itemText(0), QString::fromUtf8("Första"));
    EXPECT_EQ(Combo.itemText(1), QStringLiteral("Tredje"));
    // Values are numbered from 0 over the added entries only, so the third element gets value 1,
    // not 2.
    EXPECT_EQ(Combo.value(0), 0);
    EXPECT_EQ(Combo.value(1), 1);
    EXPECT_EQ(Combo.imageIndex(0), 2);
    EXPECT_EQ(Combo.imageIndex(1), 0);
    // GetUrl and GetCommandLineParams take the item value, here 1 for the third element of the
    // array.
    EXPECT_EQ(Helper.GetUrl(1), QStringLiteral("http://dl.example/b/Setup3.exe"));
    EXPECT_EQ(Helper.GetCommandLineParams(0), QStringLiteral("/S /D={PFKestrova}"));
    EXPECT_EQ(Helper.GetCommandLineParams(1), QString());
    // Filling selects nothing: the user picks.
    EXPECT_EQ(Combo.currentIndex(), -1);
    EXPECT_FALSE(Combo.currentValue().isValid());
}

TEST_F(LinkList, AnElementWithAnEmptyAddressNeedsNoOtherMembers)
{
    // The first element has only URL, and since it is empty the missing Caption, ImgIdx and
    // CommandLineParams raise nothing.
    Helper.SetJSonString(QStringLiteral(R"([{"URL": ""}, {"URL": "u", "Caption": "c", "ImgIdx": 1, "CommandLineParams": "p"}])"));
    ASSERT_EQ(Combo.count(), 1);
    EXPECT_EQ(Helper.GetUrl(0), QStringLiteral("u"));
}

TEST_F(LinkList, TextsThatAreNotAnArrayRaiseTheInvalidCastAndAddNothing)
{
    // Empty and blank text, HTML, an object, a number, a string, a cut-off array and null must all
    // fail with the same message.
    const char *const cases[] = {"", "   ", "<html><body>404 Not Found</body></html>",
                                 R"({"URL": "u"})", "42", "\"text\"", "[{\"URL\": \"u\",",
                                 "null"};
    for (const char *json : cases) {
        EXPECT_EQ(MessageOf(QString::fromUtf8(json)), QStringLiteral("Invalid class typecast"))
            << json;
        // The fixture's combo is shared by all cases, so a count of 0 after each one shows that no
        // failed case added an item.
        EXPECT_EQ(Combo.count(), 0) << json;
    }
}

TEST_F(LinkList, AFaultyElementStopsTheFillingAndKeepsTheEntriesBeforeItInStep)
{
    const char *const faulty[] = {
        R"({"URL": "bad", "Caption": "c", "ImgIdx": 1})",                                  // no parameters
        R"({"URL": "bad", "ImgIdx": 1, "CommandLineParams": "p"})",                        // no caption
        R"({"URL": "bad", "Caption": "c", "ImgIdx": "1", "CommandLineParams": "p"})",      // index as text
        R"({"URL": "bad", "Caption": "c", "ImgIdx": true, "CommandLineParams": "p"})",     // index as truth value
        R"({"URL": "bad", "Caption": "c", "ImgIdx": null, "CommandLineParams": "p"})",     // index as null
        R"({"URL": 7, "Caption": "c", "ImgIdx": 1, "CommandLineParams": "p"})",            // address as number
        R"({"Caption": "c", "ImgIdx": 1, "CommandLineParams": "p"})",                      // no address
        R"("just a text")",                                                                // not an object
    };
    for (const char *element : faulty) {
        // A new combo and helper for each case, so entries from an earlier case cannot change the
        // counts or values.
        vimo::ImageComboBox combo;
        TJsonRadioGroupHelper helper(&combo);
        // Each faulty element sits between a good element and one that must never be reached.
        const QString json = QStringLiteral(R"([{"URL": "good", "Caption": "ok", "ImgIdx": 0, "CommandLineParams": "g"}, %1,
            {"URL": "late", "Caption": "never", "ImgIdx": 0, "CommandLineParams": "l"}])")
                                 .arg(QString::fromUtf8(element));
        EXPECT_THROW(helper.SetJSonString(json), vimo::Exception) << element;
        ASSERT_EQ(combo.count(), 1) << element;
        EXPECT_EQ(helper.GetUrl(0), QStringLiteral("good"));
        EXPECT_EQ(helper.GetCommandLineParams(0), QStringLiteral("g"));
        // No half entry: the address list did not grow past the parameter list.
        EXPECT_THROW(helper.GetUrl(1), vimo::Exception) << element;
    }
}

TEST_F(LinkList, SettingTheTextAgainAppendsASecondSet)
{
    Helper.SetJSonString(QString::fromUtf8(CThreeLinks));
    Helper.SetJSonString(QString::fromUtf8(CThreeLinks));
    // Four items after two fills, and values keep counting from where the first fill stopped, so
    // the repeated first link gets value 2.
    ASSERT_EQ(Combo.count(), 4);
    EXPECT_EQ(Combo.value(3), 3);
    EXPECT_EQ(Helper.GetUrl(2), QStringLiteral("http://dl.example/a/Setup1.exe"));
}

TEST_F(LinkList, ValuesOutsideTheListsRaiseTheListIndexError)
{
    Helper.SetJSonString(QString::fromUtf8(CThreeLinks));
    // After the fixture data only 0 and 1 are valid values; -1, 2 and 100 all lie outside both
    // lists.
    for (const int tag : {-1, 2, 100}) {
        EXPECT_THROW(Helper.GetUrl(tag), vimo::Exception) << tag;
        EXPECT_THROW(Helper.GetCommandLineParams(tag), vimo::Exception) << tag;
    }
}

// An image index that is no int (too large, too small, a fraction) shows no picture rather
// than whatever a conversion out of range happens to give.
TEST_F(LinkList, AnImageIndexThatIsNoIntShowsNoPicture)
{
    // -2147483647 - 1 writes the smallest int without a literal that would overflow int.
    const struct {
        const char *index;
        int expected;
    } cases[] = {
        {"1e300", -1},         {"-1e300", -1},               {"2147483648", -1},
        {"-2147483649", -1},   {"18446744073709551615", -1}, {"1.5", -1},
        {"-0.5", -1},          {"1e-300", -1},        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"3.0", 3}, {"0", 0},
    };
    // Values beyond the int range, fractions and tiny non-zero numbers must give -1, while whole
    // numbers are kept, including 3.0 and both int limits.
    for (const auto &c : cases) {
        vimo::ImageComboBox combo;
        TJsonRadioGroupHelper helper(&combo);
        helper.SetJSonString(QStringLiteral(R"([{"URL": "u", "Caption": "c", "ImgIdx": %1, "CommandLineParams": ""}])")
                                 .arg(QString::fromUtf8(c.index)));
        ASSERT_EQ(combo.count(), 1) << c.index;
        EXPECT_EQ(combo.imageIndex(0), c.expected) << c.index;
    }
}
