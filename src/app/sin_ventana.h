#pragma once

/// Whether the command line asks for a headless update (--actualizar or --reparar).
bool pideSinVentana(int argc, char* argv[]);

/// Runs one update without a window, printing "estado<TAB>detalle<TAB>porcentaje" each time a
/// status text changes. Exit status: 0 ready to play, 1 failed, 2 bad arguments, 4 another
/// launcher holds the data folder (one line says so). When a new launcher takes over, its lines
/// follow on the same output and its status is returned.
int ejecutarSinVentana(int argc, char* argv[]);
