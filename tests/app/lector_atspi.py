#!/usr/bin/python3
"""What a screen reader gets from the launcher window, read over AT-SPI.

    lector_atspi.py                    starts the accessibility bus of the session and ends
    lector_atspi.py ESTADO SEGUNDOS    waits until the launcher's status bar reads ESTADO

While it waits it listens to the launcher's name and value changes. Once the status bar reads
ESTADO it prints, tab-separated, one line per object below the launcher's view
("objeto", role, name, description, value) and one per change heard
("evento", "name" or "value", role, the name or value read when it was heard). Exit status 1 when ESTADO does not come in
time (the last tree read is printed), 2 when no launcher is on the bus.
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
    esperado = sys.argv[1]
    plazo = float(sys.argv[2])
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
            ultimo = objetos(app)
        except Exception:  # the tree changed under the walk; read it again
            return True
        if any(l[1] == "status bar" and l[2] == esperado for l in ultimo):
            resultado["salida"] = 0
            pyatspi.Registry.stop()
            return False
        return True

    def vencido():
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(oir, "object:property-change:accessible-name",
                                           "object:property-change:accessible-value")
    GLib.timeout_add(100, mirar)
    GLib.timeout_add(int(plazo * 1000), vencido)
    pyatspi.Registry.start()
    for linea in ultimo + eventos:
        print("\t".join(linea))
    return resultado["salida"]


if __name__ == "__main__":
    sys.exit(main())
