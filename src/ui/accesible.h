#pragma once

/// Makes the launcher view's drawn controls known to screen readers: each zone of the last
/// drawing pass is a child with its name ("JUGAR"), its role (button or link), whether it is
/// enabled or focused, and a press action. Installed once; the view calls it when created.
void instalarAccesibilidad();
