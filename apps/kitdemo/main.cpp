// kitdemo: a data-entry dialog built by a script through the window-kit
// command header, shown with the kit.
//
//   kitdemo                      the dialog, for a person to use
//   kitdemo --screenshot FILE    fills the fields, saves a PNG of the dialog
//                                to FILE and ends (run it under xvfb-run)
//
// The exit code is 0, 1 when the program does not compile or the picture
// cannot be written, 2 for a bad command line.
#include <cstdio>
#include <string>

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include "kit/dialog_driver.h"
#include "kit/kit_classes.h"
#include "kit/window.h"
#include "platform/codec.h"
#include "script/script_engine.h"
#include "xbase/runtime.h"

namespace {

// Written in UTF-8; the program text is Windows-1252.
constexpr const char* kProgram = R"(#include "zxwin.ch"

FUNCTION Main()
   LOCAL oDlg, oFecha, oImporte, oCodigo, oFont, oMeter
   LOCAL dFecha := CTOD(""), nImporte := 0, cCodigo := Space(8)
   LOCAL lOk := .F., lCopia := .F., cTipo := "Factura", nAvance := 3

   DEFINE FONT oFont NAME "DejaVu Sans" SIZE 0, -12
   DEFINE DIALOG oDlg TITLE "Alta de movimiento" SIZE 430, 250 PIXEL FONT oFont

   @ 14, 14 SAY "Fecha:" OF oDlg PIXEL
   @ 10, 110 GET oFecha VAR dFecha OF oDlg PIXEL SIZE 100, 22

   @ 44, 14 SAY "Importe:" OF oDlg PIXEL
   @ 40, 110 GET oImporte VAR nImporte PICTURE "@E 999,999.99" ;
      VALID nImporte > 0 OF oDlg PIXEL SIZE 100, 22

   @ 74, 14 SAY "Código:" OF oDlg PIXEL
   @ 70, 110 GET oCodigo VAR cCodigo PICTURE "@!" OF oDlg PIXEL SIZE 100, 22

   @ 104, 110 CHECKBOX lCopia PROMPT "Guardar copia" OF oDlg PIXEL SIZE 140, 22
   @ 130, 14 SAY "Documento:" OF oDlg PIXEL
   @ 126, 110 COMBOBOX cTipo ITEMS { "Factura", "Albarán", "Pedido" } OF oDlg PIXEL SIZE 140, 120
   @ 160, 110 METER oMeter VAR nAvance TOTAL 10 OF oDlg PIXEL SIZE 200, 18

   @ 200, 14 BUTTON "&Aceptar" OF oDlg PIXEL SIZE 90, 28 ;
      ACTION IIF( MsgYesNo( "¿Guardar el movimiento?", "Confirmar" ), ( lOk := .T., oDlg:End( IDOK ) ), NIL )
   @ 200, 112 BUTTON "&Cancelar" OF oDlg PIXEL SIZE 90, 28 CANCEL ACTION oDlg:End()

   ACTIVATE DIALOG oDlg CENTERED

RETURN lOk
)";

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else {
            std::fprintf(stderr, "uso: kitdemo [--screenshot FICHERO.png]\n");
            return 2;
        }
    }

    zx::xbase::Vm vm;
    zx::kit::registerKitClasses(vm.registry());
    zx::script::registerScriptEngine(vm.registry());
    zx::script::ScriptProgram program(vm, "KITDEMO");
    program.setPreprocess(true);
    if (!program.compile(zx::platform::utf8ToCp1252(kProgram))) {
        std::fprintf(stderr, "kitdemo: %s\n", zx::platform::cp1252ToUtf8(program.getError()).c_str());
        return 1;
    }

    bool saved = true;
    std::unique_ptr<zx::kit::DialogScript> script;
    if (!screenshot.empty()) {
        saved = false;
        script = std::make_unique<zx::kit::DialogScript>(10000);
        script->when("Alta de movimiento", [&](zx::kit::DialogDriver& d) {
            d.type("dFecha", "01022024{TAB}1234,56{TAB}ab-12ñ");
            d.press("Guardar copia");
            // Let the window system paint before the picture is taken.
            QTimer timer;
            QEventLoop wait;
            QTimer::singleShot(500, &wait, &QEventLoop::quit);
            wait.exec();
            const QPixmap picture = d.dialog().widget()->grab();
            saved = picture.save(QString::fromStdString(screenshot), "PNG");
            if (!saved) std::fprintf(stderr, "kitdemo: no se pudo escribir %s\n", screenshot.c_str());
            vm.send(d.dialog().self(), "End", {});
        });
    }
    program.run("");
    zx::kit::resetKitState();
    return saved ? 0 : 1;
}
