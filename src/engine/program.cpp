#include "engine/program.h"

Program g_program;
