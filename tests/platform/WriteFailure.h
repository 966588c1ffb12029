#pragma once
// The write-failure helpers live with the shared test support; this name stays for the tests here.

#include "support/WriteFailure.h"
