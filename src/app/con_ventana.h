#pragma once

/// Runs the launcher with its window: the normal start and the capture mode.
int ejecutarConVentana(int argc, char* argv[]);
