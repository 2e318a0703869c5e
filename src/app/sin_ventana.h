#pragma once

/// Whether the command line asks for a headless update (--actualizar or --reparar).
bool pideSinVentana(int argc, char* argv[]);

/// Runs one update without a window, printing "estado<TAB>detalle<TAB>porcentaje" each time a
/// status text changes. Exit status: 0 ready to play, 1 failed, 2 bad arguments, 3 the launcher
/// replaced itself and started a new instance with the same arguments, 4 another launcher holds
/// the data folder (one line says so).
int ejecutarSinVentana(int argc, char* argv[]);
