#pragma once

#include <QStringList>

#include <initializer_list>

enum class TAutoUpdate { Files, Dbu, TestVersion };

// A set of TAutoUpdate.
class TAutoUpdateSet {
public:
    TAutoUpdateSet() = default;
    TAutoUpdateSet(std::initializer_list<TAutoUpdate> AItems)
    {
        for (TAutoUpdate item : AItems)
            Include(item);
    }

    void Include(TAutoUpdate AItem) { FBits |= Bit(AItem); }
    bool Contains(TAutoUpdate AItem) const { return (FBits & Bit(AItem)) != 0; }
    bool IsEmpty() const { return FBits == 0; }
    bool operator==(const TAutoUpdateSet &AOther) const = default;

private:
    static unsigned Bit(TAutoUpdate AItem) { return 1u << unsigned(AItem); }
    unsigned FBits = 0;
};

// The command-line switches, parsed once on first use:
//   UPDATELOCAL  adds Files (accepted; the tool always runs with its window)
//   TEST         adds TestVersion: the test download address and the test message server
// compared after upper-casing, whole text. Any other parameter raises "Parameter %s okänd".
class TCmdParamsHandling {
public:
    TCmdParamsHandling() = delete;

    static TAutoUpdateSet GetUpdateSet();
    static bool ShouldRunWithoutUI();
    static bool UseTestDownload();

    // The parse itself, over explicit parameters (the program path not among them).
    static TAutoUpdateSet ParseParameters(const QStringList &AParams);

    // Takes the parameters from AParams instead of the process's command line and forgets any
    // earlier parse, so the next call parses again.
    static void SetParameterSource(const QStringList &AParams);
    // Back to the process's own command line, unparsed.
    static void ResetParameterSource();

private:
    static void ParseCommandLine();
};
