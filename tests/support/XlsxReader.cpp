/*
 * Runs a Python script on a workbook, returns the JSON it prints, and lists sheet names from that
 * object.
 */
#include "support/XlsxReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <stdexcept>

namespace zf::test {

QJsonObject ReadWorkbook(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral(ZF_TEST_PYTHON),
        { QStringLiteral(ZF_TEST_SOURCE_DIR "/platform/read_xlsx.py"), path });
    // The wait also reports false when Python could not start; a crash or nonzero exit code throws
    // as well, with stderr as the detail.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit
        || python.exitCode() != 0)
        throw std::runtime_error("read_xlsx.py failed: " + python.readAllStandardError().toStdString());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QStringList SheetNames(const QJsonObject& book)
{
    QStringList names;
    for (const QJsonValue& sheet : book["sheets"].toArray())
        names << sheet["name"].toString();
    return names;
}

} // namespace zf::test
