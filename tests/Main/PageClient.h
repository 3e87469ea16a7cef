#pragma once

// The main window on its real main page against a test server, started as the
// watchdog starts it (autostarted, by the operator the settings name), for the
// tests that click through the page. The caller has put the built pages into
// the fixture's folder and started (and seeded) its database.

#include "ClientHarness.h"
#include "DbTestFixture.h"

#include <QSettings>
#include <QTest>

#include <memory>

// True once the window has started and its page has measured its rows.
inline bool StartPageClient(DbTestFixture& db, FakePrompts& prompts, FakeClientProcess& process,
                            std::unique_ptr<OrvoClient>& client)
{
    {
        QSettings ini(db.appDir.file("Config.ini"), QSettings::IniFormat);
        ini.setValue("SystemSet/AutoStartUser", "admin");
        ini.setValue("SystemSet/Displaylargeguilddlg", "0");
    }
    process.strWatchdog = "/nonexistent/ProtectOrvoClient";
    OrvoClientSetup setup;
    setup.pPrompts = &prompts;
    setup.pProcess = &process;
    setup.arguments = QStringList{"OrvoClient", "verko", "autostart"};
    client = std::make_unique<OrvoClient>(nullptr, Qt::WindowFlags(), setup);
    return QTest::qWaitFor([&client] { return OrvoClientTestAccess::Started(*client); }, 20000)
           && QTest::qWaitFor(
               [&client] { return OrvoClientTestAccess::RowsPerPage(*client) != OrvoClient::kDefaultRowsPerPage; },
               20000);
}
