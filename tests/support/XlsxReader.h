#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace zf::test {

// The workbook as openpyxl, an independent reader, sees it (see
// tests/platform/read_xlsx.py); raises when it can not be read.
QJsonObject ReadWorkbook(const QString& path);

// The sheets' names, in order.
QStringList SheetNames(const QJsonObject& book);

} // namespace zf::test
