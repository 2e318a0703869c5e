#!/usr/bin/python3
"""What a screen reader gets from the launcher window, read over AT-SPI.

    lector_atspi.py                    starts the accessibility bus of the session and ends
    lector_atspi.py ESTADO DETALLE SEGUNDOS
                                       waits until the launcher's status bar reads ESTADO and
                                       the detail below it starts with DETALLE

It prints "escuchando" once it listens to the launcher's name and value changes, which it
does from then on, whether the launcher runs already or starts later. Once the texts read so it
prints, tab-separated, one line per object below the launcher's view ("objeto", role, name,
description, value) and one per change heard ("evento", "name" or "value", role, the name or
value read when it was heard). Exit status 1 when they do not come in time (the last tree
read is printed), 2 when no launcher is on the bus.
"""

import sys

import pyatspi
from gi.repository import GLib

APLICACION = "VELMORA"


def aplicacion():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == APLICACION:
            return app
    return None


def valor(objeto):
    try:
        return "%g" % objeto.queryValue().currentValue
    except NotImplementedError:
        return ""


def objetos(raiz):
    lineas = []
    pendientes = [raiz]
    while pendientes:
        objeto = pendientes.pop(0)
        for i in range(objeto.childCount):
            hijo = objeto.getChildAtIndex(i)
            if hijo is None:
                continue
            pendientes.append(hijo)
            if hijo.childCount == 0:
                lineas.append(["objeto", hijo.getRoleName(), hijo.name, hijo.description,
                               valor(hijo)])
    return lineas


def main():
    if len(sys.argv) == 1:
        pyatspi.Registry.getDesktop(0)
        return 0
    esperado, detalle, plazo = sys.argv[1], sys.argv[2], float(sys.argv[3])
    eventos = []
    ultimo = []
    resultado = {"salida": 1}

    def oir(evento):
        try:
            if evento.host_application.name != APLICACION:
                return
            fuente = evento.source
            if evento.type.minor == "accessible-name":
                eventos.append(["evento", "name", fuente.getRoleName(), fuente.name])
            else:
                eventos.append(["evento", "value", fuente.getRoleName(), valor(fuente)])
        except Exception:  # an object gone meanwhile
            pass

    def mirar():
        nonlocal ultimo
        app = aplicacion()
        if app is None:
            resultado["salida"] = 2
            return True
        resultado["salida"] = 1
        try:
            # Names as the launcher has them now, not as the change events left them so far.
            app.clear_cache()
            ultimo = objetos(app)
        except Exception:  # the tree changed under the walk; read it again
            return True
        # A run writes its status line and its detail one after the other.
        if any(l[1] == "status bar" and l[2] == esperado and i + 1 < len(ultimo)
               and ultimo[i + 1][2].startswith(detalle) for i, l in enumerate(ultimo)):
            resultado["salida"] = 0
            pyatspi.Registry.stop()
            return False
        return True

    def vencido():
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(oir, "object:property-change:accessible-name",
                                           "object:property-change:accessible-value")
    # From here on no change is missed: the caller may start the launcher.
    print("escuchando", flush=True)
    GLib.timeout_add(100, mirar)
    GLib.timeout_add(int(plazo * 1000), vencido)
    pyatspi.Registry.start()
    for linea in ultimo + eventos:
        print("\t".join(linea))
    return resultado["salida"]


if __name__ == "__main__":
    sys.exit(main())
