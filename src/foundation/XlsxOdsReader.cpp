/*
 * Takes a workbook through a chain of checks, before and after orcus parses it. The zip directory
 * gives the member names, the names give the kind, and an OpenDocument manifest tells whether the
 * content is encrypted. OrcusImport then receives what the orcus filter reads and fills the grid.
 * A fault can arrive as an exception or be left in the grid, so both are looked at before the
 * sheet counts as read.
 */
#include "XlsxOdsReader.h"

#include "OrcusImport.h"
#include "ZipDirectory.h"

#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <QDebug>
#include <QFile>

#include <vector>

namespace {

enum class ArchiveKind { Other, Xlsx, Ods };

const char kXlsxContentTypes[] = "[Content_Types].xml";
const char kXlsxFolder[] = "xl/";
const char kXlsxChartSheetFolder[] = "xl/chartsheets/";
const char kOdsContent[] = "content.xml";
const char kOdsManifest[] = "META-INF/manifest.xml";
// The manifest of an encrypted OpenDocument file describes each member's cipher.
const char kOdsEncryptionMark[] = "encryption-data";

// Xlsx needs both marks because other Office files share the first: a .docx has
// [Content_Types].xml but keeps its parts under word/, so it ends as Other.
ArchiveKind KindOf(const QByteArrayList& names)
{
    bool bContentTypes = false;
    bool bXlsxPart = false;
    for (const QByteArray& name : names) {
        if (name == kXlsxContentTypes)
            bContentTypes = true;
        else if (name.startsWith(kXlsxFolder))
            bXlsxPart = true;
    }
    if (bContentTypes && bXlsxPart)
        return ArchiveKind::Xlsx;
    return names.contains(kOdsContent) ? ArchiveKind::Ods : ArchiveKind::Other;
}

bool HasChartSheets(const QByteArrayList& names)
{
    for (const QByteArray& name : names)
        if (name.startsWith(kXlsxChartSheetFolder))
            return true;
    return false;
}

bool OdsIsEncrypted(const std::string& path, const QByteArrayList& names)
{
    if (!names.contains(kOdsManifest))
        return false;
    // A manifest that cannot be read counts as not encrypted; the import that follows opens the
    // same file and reports its own fault.
    try {
        orcus::zip_archive_stream_fd stream(path.c_str());
        orcus::zip_archive archive(&stream);
        archive.load();
        std::vector<unsigned char> manifest;
        if (!archive.read_file_entry(kOdsManifest, manifest))
            return false;
        const QByteArray text(reinterpret_cast<const char*>(manifest.data()), qsizetype(manifest.size()));
        return text.contains(kOdsEncryptionMark);
    } catch (...) {
        return false;
    }
}

}  // namespace

SheetFault ReadXlsxOdsWorkbook(const QString& strPath, SheetGrid& grid, QString& strSheetName)
{
    QByteArrayList names;
    const SheetFault directoryFault = ReadZipDirectory(strPath, grid.Limits().nMaxSourceBytes, names);
    if (directoryFault != SheetFault::None)
        return directoryFault;
    const ArchiveKind kind = KindOf(names);
    if (kind == ArchiveKind::Other)
        return SheetFault::NotWorkbook;
    const std::string path = QFile::encodeName(strPath).toStdString();
    if (kind == ArchiveKind::Ods && OdsIsEncrypted(path, names))
        return SheetFault::Encrypted;

    OrcusImport import(grid, kind == ArchiveKind::Xlsx);
    try {
        if (kind == ArchiveKind::Xlsx) {
            orcus::orcus_xlsx filter(&import);
            filter.read_file(path);
        } else {
            orcus::orcus_ods filter(&import);
            filter.read_file(path);
        }
    } catch (const OrcusImportStopped& stopped) {
        return stopped.Fault();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Workbook" << strPath << "cannot be read:" << e.what();
        // A fault the grid has recorded names the cause more closely than the general Damaged.
        return grid.Fault() != SheetFault::None ? grid.Fault() : SheetFault::Damaged;
    } catch (...) {
        return SheetFault::Damaged;
    }
    if (grid.Fault() != SheetFault::None)
        return grid.Fault();
    if (import.SheetCount() == 0)
        return SheetFault::NoWorksheet;
    // Sheets were announced but the first one was not read: an archive with chart sheets gives
    // ChartFirst, one without them Damaged.
    if (!import.FirstSheetRead())
        return HasChartSheets(names) ? SheetFault::ChartFirst : SheetFault::Damaged;
    if (!import.Finish())
        return grid.Fault() != SheetFault::None ? grid.Fault() : SheetFault::Damaged;
    strSheetName = import.FirstSheetName();
    return SheetFault::None;
}
