#pragma once

#include <QString>
#include <QStringList>

// Where the client finds the programs of its private database server, and how
// long it gives a started server to accept connections. Tests point both
// elsewhere (fake programs, a short wait).
namespace LocalServerPrograms {

// The first of names found: in the search folders when a test set them, else
// on the PATH and then in the system's program folders (an operator's PATH
// often lacks /usr/sbin, where the server lives). "" when none is found.
QString Find(const QStringList& names);

// Searches only strDirs from now on (tests only); an empty list returns to
// the PATH and the system's folders.
void SetSearchDirs(const QStringList& dirs);

// Milliseconds a started server may take before it accepts connections.
int StartWaitMs();

// Replaces the wait (tests only); 0 returns to the default.
void SetStartWaitMs(int nMs);

}  // namespace LocalServerPrograms
