#include "update/FileInfoList.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/core/ContainedPath.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"

#include "platform/ini/IniText.h"

#include <algorithm>

namespace {

const char *const SPositionInstr = "Fel i fillista, position %d";
const char *const SListInstr = "Fel i fillista";
const char *const SAdminMark = "duxadmin";

class TFileListIni {
public:
    explicit TFileListIni(const QString &AText) { FIni.load(AText); }

    QString ReadString(const QString &ASection, const char *AKey) const
    {
        return FIni.value(ASection, QLatin1String(AKey)).value_or(QString());
    }

    int ReadInteger(const QString &ASection, const char *AKey, int ADefault) const
    {
        bool ok = false;
        const int value = ReadString(ASection, AKey).toInt(&ok);
        return ok ? value : ADefault;
    }

    int SectionCount() const { return FIni.sectionCount(); }

private:
    vimo::IniText FIni;
};

std::unique_ptr<TFileInfo> ReadItem(const TFileListIni &AIni, const QString &ASection)
{
    auto item = std::make_unique<TFileInfo>();
    item->FileNumber = AIni.ReadInteger(ASection, "nr", 0);
    item->Description = AIni.ReadString(ASection, "description");
    item->FileName = AIni.ReadString(ASection, "filename");
    item->Version = AIni.ReadString(ASection, "version");
    item->IsMasterVersion = AIni.ReadString(ASection, "ismaster") == QLatin1String("1");
    item->Target = AIni.ReadInteger(ASection, "target", 1);
    item->IsAdminProgram = item->FileName.contains(QLatin1String(SAdminMark), Qt::CaseInsensitive);
    return item;
}

}  // namespace

void TFileInfoList::Setup(const QString &AInfoString)
{
    const TFileListIni ini(AInfoString);
    // Items beyond the sections the text holds are all empty, and the first empty one fails
    // the check at the same position whatever follows it; a huge "count" in a short text must
    // not build millions of them.
    const int count = std::min(ini.ReadInteger(QStringLiteral("files"), "count", 0), ini.SectionCount() + 1);
    for (int i = 1; i <= count; ++i)
        storage.push_back(ReadItem(ini, QStringLiteral("file%1").arg(i)));
}

void TFileInfoList::CheckItem(const TFileInfo &AItem, int APosition) const
{
    const QString instr = vimo::Format(QString::fromUtf8(SPositionInstr), APosition);
    if (AItem.FileNumber == 0)
        RaiseInfoInstr(instr, QStringLiteral("Nr ej korrekt angivet"));
    if (AItem.Description.isEmpty())
        RaiseInfoInstr(instr, QStringLiteral("Beskrivning saknas"));
    if (AItem.FileName.isEmpty())
        RaiseInfoInstr(instr, QStringLiteral("Filnamn saknas"));
    if (AItem.Version.isEmpty())
        RaiseInfoInstr(instr, QStringLiteral("Versionsuppgift saknas"));
    // The name is later joined to local folders; it must not lead out of them.
    if (vimo::containedRelativePath(AItem.FileName).isNull())
        RaiseInfoInstr(instr, vimo::Format(QString::fromUtf8("Filnamnet \"%s\" är inte tillåtet"),
                                           AItem.FileName));
}

// An empty list (or an answer that is no file list at all) would make the cloud update delete
// every stored file, so it is refused here.
void TFileInfoList::CheckCorrectList() const
{
    for (size_t p = 0; p < storage.size(); ++p)
        CheckItem(*storage[p], static_cast<int>(p));
    if (storage.empty())
        RaiseInfoInstr(QString::fromUtf8(SListInstr),
                       QString::fromUtf8("Fillistan från servern innehåller inga filer"));
}

int TFileInfoList::GetCount() const
{
    return static_cast<int>(storage.size());
}

TFileInfo *TFileInfoList::GetItemByIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= GetCount())
        throw vimo::Exception(vimo::Format("List index out of bounds (%d)", AIndex));
    return storage[static_cast<size_t>(AIndex)].get();
}

TFileInfo *TFileInfoList::GetMasterVersionItem() const
{
    const auto it = std::find_if(storage.begin(), storage.end(),
                                 [](const auto &item) { return item->IsMasterVersion; });
    return it == storage.end() ? nullptr : it->get();
}

bool TFileInfoList::LocateFileNumber(int ANr) const
{
    return std::any_of(storage.begin(), storage.end(),
                       [ANr](const auto &item) { return item->FileNumber == ANr; });
}

int TFileInfoList::SentCount() const
{
    return static_cast<int>(std::count_if(storage.begin(), storage.end(),
                                          [](const auto &item) { return item->ShouldTryToSend(); }));
}
