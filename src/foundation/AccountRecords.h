#pragma once

// Operator accounts, departments, branches of the department and area trees and
// card-check settings.

#include <QDateTime>
#include <QString>

#include <string>
#include <vector>

struct SYS_USER_INFO
{
    QString USER_ID;
    QString USER_PWD;
    int USER_TYPE = 0;
    QDateTime USER_LOGINTIME;
    QString USER_LOGINIP;
    QString MANAGE_AREA;
    QString MANAGE_DEPT;
    QString USER_MEMO;
};

struct DEPARTMENT
{
    QString DEPT_ID;
    QString DEPT_NAME;
    QString FATHER_DEPT_ID;
    QString FULL_NAME;
    QString DEPT_MEMO;
};

// One branch of the department or the area tree: the path from the root down to
// one node, level by level, and the names path as it came in.
struct TREE_NODE_PATH
{
    std::vector<std::string> names;
    std::vector<std::string> ids;
    std::vector<std::string> tids;
    QString strNamePath;
};

struct CHECKCARD_INFO
{
    int CHECKCARD_TYPE = 0;
    QString CHECKCARD_PASSWORD;
    int PSAMCARD_SLOT = 0;
};

struct STRING_PAIR
{
    QString first;
    QString second;
};
