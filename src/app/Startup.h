#pragma once

// Start-up in order, each step only when the ones before it raised no error;
// then the event loop. Returns the process's exit status.
int Main(int argc, char** argv);

// The steps before the event loop: file types, then the application object
// with its version data and menu bar. The caller owns the returned object.
class App;
App* EarlyStartup(int& argc, char** argv);
void InitFileTypes();
App* NewAppInstance(int& argc, char** argv);
void LateStartup();
void MakeDefaultView();
