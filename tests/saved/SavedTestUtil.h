#pragma once
// Shared by the viewer and analyser tests: a small table on the embedded engine, selected as the
// current source server, and waiting for a window's first activation.

#include "support/EngineFixture.h"

#include <functional>

// Creates database D with table T (Id int, Name nvarchar(20) NULL, City nvarchar(20)) holding the
// given rows (each "id, name-or-NULL, city" as SQL values), makes the engine server the current
// source entry and puts the ignored-columns files into the test's home.
void MakeSourceTable(qbltest::EngineFixture &fx, const QStringList &rows);

// Runs the action from the message loop once the condition holds (checked every 10 ms). A window's
// load serves the message loop while it runs, so a test must not wait for the load inside it.
void WhenTrue(const std::function<bool()> &condition, const std::function<void()> &action);

// Points the data folder (created) and the saved-comparisons file into the test's home.
void UseTempSavedStore();
