// Headers nearly every test reads, compiled once per test folder and shared by
// its tests (see orvo_add_test).
#include <QtTest>
#include <QtSql>
