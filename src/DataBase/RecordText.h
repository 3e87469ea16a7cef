#pragma once

// How the door-record, alarm and attendance texts travel between the windows and
// the tables. Department and area paths hold "\" between their levels. The
// windows hand them over with every backslash doubled (the form their pages and
// filters use); the tables hold them with single backslashes.

#include <QString>

namespace RecordText {

// Every "\\" pair becomes one "\" (pairs taken from left to right), so a path
// given with single or with doubled backslashes comes out the same.
QString UndoubleBackslashes(const QString& strText);

// Every "\" doubled: the form the windows expect of a path read back.
QString DoubleBackslashes(const QString& strText);

// The LIKE body (escaped, without wildcards) that matches the department path a
// window's department filter names; the filter holds the path with doubled
// backslashes.
QString DepartmentLikeBody(const QString& strFilter);

}  // namespace RecordText
