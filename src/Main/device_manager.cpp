// OrvoClient: the window's links to the controller manager, which owns every
// controller object: taking it at construction, registering the cached
// controllers and queuing their logins at start-up, wiring its results, and
// releasing it when the window goes. The controller layer is not part of this
// build yet; until it is, the client runs without controllers and these links
// do nothing.

#include "OrvoClient.h"

void OrvoClient::AttachDeviceManager() {}

void OrvoClient::RegisterControllersForLogin() {}

void OrvoClient::ConnectDeviceManager() {}

void OrvoClient::ReleaseDeviceManager() {}
