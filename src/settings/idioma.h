#pragma once

/// Loads Qt's own Spanish catalogue, so that every platform error the launcher shows
/// (network, files) reads in Spanish. Call once the application object exists.
void cargarIdiomaPlataforma();
