#pragma once

// Operator accounts, departments and card-check settings.

#include <QDateTime>
#include <QString>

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
