// kitdemo: the window kit as the program uses it, built by scripts through
// the window-kit command header: an MDI frame with a menu built from rows,
// a button bar, a message bar with items and the clock, and a child window
// holding a data-entry dialog; and the data-entry dialog of movements.
//
//   kitdemo                             the frame, for a person to use
//   kitdemo --screenshot FILE           shows the frame maximised with a
//                                       menu open, saves a PNG of the
//                                       screen to FILE and ends (run it
//                                       under xvfb-run)
//   kitdemo --dialog                    the data-entry dialog alone
//   kitdemo --dialog-screenshot FILE    fills the dialog and saves its PNG
//   kitdemo --grid                      the data grid of customers
//   kitdemo --grid-screenshot FILE      edits a cell of the grid and saves
//                                       the dialog's PNG
//
// The bar's pictures are drawn when the program starts, into a folder of
// its own under the temporary folder: the kit reads them as files.
//
// The exit code is 0, 1 when a program does not compile or the picture
// cannot be written, 2 for a bad command line or no screen to show on.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <unistd.h>

#include "kit/dialog_driver.h"
#include "kit/framed_window.h"
#include "xbase/array.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/menu_qt.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "script/script_engine.h"
#include "shared/program_setup.h"
#include "xbase/runtime.h"

namespace {

// Written in UTF-8; the program text is Windows-1252.
constexpr const char* kDialogProgram = R"(#include "zxwin.ch"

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

// The frame. Its menus come from rows as the program reads them from its
// tables: {level, caption, message}; level 1 is an entry of the menu bar,
// a row one level deeper than the one before it goes into that one's
// pop-up, and a caption "-" is a separator.
// The data grid over an array of customers: a frozen code column, a
// picture column, totals in the footer; the name column is edited in its
// cell.
constexpr const char* kGridProgram = R"(#include "zxwin.ch"

FUNCTION Main(cPictures)
   LOCAL oDlg, oBrw, oCol, aRows := {}, i, nTotal := 0
   FOR i := 1 TO 500
      AAdd(aRows, {i, "Cliente " + StrZero(i, 4), i * 125.5, i % 3 != 0, "Calle Mayor " + LTrim(Str(i))})
      nTotal += i * 125.5
   NEXT
   DEFINE DIALOG oDlg TITLE "Clientes" SIZE 640, 380 PIXEL

   oBrw := TXBrowse():New(oDlg)
   oBrw:nTop := 10
   oBrw:nLeft := 10
   oBrw:nBottom := 320
   oBrw:nRight := 629
   oBrw:SetArray(aRows, .T.)
   oBrw:lFooter := .T.
   oBrw:nFreeze := 1
   oBrw:nMarqueeStyle := 4
   oBrw:bClrStd := {|| IIF(oBrw:nArrayAt % 2 == 0, {0, RGB(240, 245, 252)}, {0, RGB(255, 255, 255)})}

   oBrw:aCols[1]:cHeader := "Código"
   oBrw:aCols[1]:nWidth := 60
   oBrw:aCols[1]:cFooter := LTrim(Str(Len(aRows))) + " filas"
   oBrw:aCols[2]:cHeader := "Nombre"
   oBrw:aCols[2]:nWidth := 170
   oBrw:aCols[2]:nEditType := 1
   oBrw:aCols[2]:cToolTip := "Nombre fiscal del cliente"
   oBrw:aCols[3]:cHeader := "Saldo"
   oBrw:aCols[3]:cEditPicture := "@E 999,999.99"
   oBrw:aCols[3]:nWidth := 110
   oBrw:aCols[3]:cFooter := Transform(nTotal, "@E 99,999,999.99")
   oBrw:aCols[3]:nFootStrAlign := 1
   oBrw:aCols[4]:cHeader := "Activo"
   oBrw:aCols[4]:nWidth := 60
   oBrw:aCols[5]:cHeader := "Dirección"
   oBrw:aCols[5]:nWidth := 200
   oBrw:aCols[5]:nEditType := 1

   oCol := oBrw:AddCol()
   oCol:cHeader := "Estado"
   oCol:nWidth := 60
   oCol:AddBmpFile(cPictures + "si.bmp")
   oCol:AddBmpFile(cPictures + "no.bmp")
   oCol:bBmpData := {|| IIF(oBrw:aArrayData[oBrw:nArrayAt][4], 1, 2)}
   oBrw:CreateFromCode()

   @ 334, 529 BUTTON "&Cerrar" OF oDlg PIXEL SIZE 100, 28 ACTION oDlg:End()
   ACTIVATE DIALOG oDlg CENTERED
RETURN NIL
)";

constexpr const char* kFrameProgram = R"(#include "zxwin.ch"

FUNCTION Main( cPictures )
   LOCAL oFrame, oMenu, oBar, oFont, cNombre := PadR( "Distribuciones Ana, S.L.", 30 ), nImporte := 1234.56
   LOCAL aMenu := { { 1, "&Ficheros", "Ficheros maestros" }, ;
                    { 2, "&Clientes", "Fichero de clientes" }, ;
                    { 2, "&Artículos", "Fichero de artículos y servicios" }, ;
                    { 2, "-" }, ;
                    { 2, "&Proveedores", "Fichero de proveedores" }, ;
                    { 1, "&Procesos", "Procesos periódicos" }, ;
                    { 2, "&Facturación", "Facturación de albaranes" }, ;
                    { 2, "&Cierre del mes", "Cierre contable del mes" }, ;
                    { 1, "&Tablas", "Tablas auxiliares" }, ;
                    { 2, "&Formas de pago", "Formas de pago y vencimientos" }, ;
                    { 2, "A&lmacenes", "Almacenes y ubicaciones" }, ;
                    { 2, "-" }, ;
                    { 2, "&Impuestos", "Tipos de impuesto" }, ;
                    { 3, "&IVA", "Tipos de IVA vigentes" }, ;
                    { 3, "&Recargo de equivalencia", "Recargo de equivalencia por tipo de IVA" }, ;
                    { 3, "R&etenciones", "Retenciones del IRPF" } }

   DEFINE FONT oFont NAME "DejaVu Sans" SIZE 0, -12
   DEFINE WINDOW oFrame MDI TITLE "Zentrix [KVT]" MENUINFO 1 FROM 0, 0 TO 600, 900 PIXEL COLOR CLR_BLACK, CLR_WHITE
   oFrame:SetFont( oFont )

   MENU oMenu
      AddRows( aMenu, oFrame )
      MENUITEM "&Ventana" MENU oFrame:WindowMenu()
      MENUITEM "&Salir" MESSAGE "Salir de Zentrix" ACTION oFrame:End()
   ENDMENU
   SET MENU OF oFrame TO oMenu

   DEFINE BUTTONBAR oBar SIZE 38, 38 _3D OF oFrame COLOR CLR_BLACK, 15724527
   DEFINE BUTTON OF oBar FILENAME cPictures + "nuevo.bmp" ACTION OpenChild( oFrame ) ;
      TOOLTIP "Nueva ficha de cliente" MESSAGE "Abre una ficha de cliente"
   DEFINE BUTTON OF oBar FILENAME cPictures + "grabar.bmp" ACTION NIL WHEN .F. ;
      TOOLTIP "Grabar" MESSAGE "Graba la ficha"
   DEFINE BUTTON OF oBar FILENAME cPictures + "salir.bmp" ACTION oFrame:End() ;
      TOOLTIP "Salir" MESSAGE "Salir de Zentrix" GROUP

   SET MESSAGE OF oFrame TO "Zentrix [KVT]" CLOCK
   DEFINE MSGITEM OF oFrame:oMsgBar PROMPT "KVT" SIZE 140 TOOLTIP "Aplicación"
   DEFINE MSGITEM OF oFrame:oMsgBar PROMPT "Gerente" SIZE 100 TOOLTIP "Usuario" ;
      ACTION oFrame:SetMsg( "Usuario: Gerente" )
   DEFINE MSGITEM OF oFrame:oMsgBar PROMPT "zxdatos" SIZE 110 TOOLTIP "Datos de la empresa"

   oFrame:SetWallpaper( cPictures + "mural.bmp" )

   ACTIVATE WINDOW oFrame MAXIMIZED ON INIT OpenChild( oFrame ) VALID .T.
RETURN .T.

// Adds the rows to the menu being built (level 1 into it, deeper levels
// into the pop-ups of the rows above them).
FUNCTION AddRows( aRows, oFrame )
   LOCAL i, nLevel := 1, nNext
   FOR i := 1 TO Len( aRows )
      DO WHILE nLevel > aRows[ i, 1 ]
         ENDMENU
         nLevel--
      ENDDO
      IF aRows[ i, 2 ] == "-"
         SEPARATOR
      ELSE
         MENUITEM aRows[ i, 2 ] MESSAGE aRows[ i, 3 ] ;
            ACTION oFrame:SetMsg( "Elegido: " + StrTran( oMenuItem:cPrompt, "&", "" ) )
      ENDIF
      nNext := IIF( i < Len( aRows ), aRows[ i + 1, 1 ], 1 )
      IF nNext > aRows[ i, 1 ]
         MENU
         nLevel++
      ENDIF
   NEXT
   DO WHILE nLevel > 1
      ENDMENU
      nLevel--
   ENDDO
RETURN NIL

FUNCTION OpenChild( oFrame )
   LOCAL oChild, oDlg
   DEFINE WINDOW oChild MDICHILD OF oFrame TITLE "Ficha de cliente" FROM 30, 560 TO 250, 1010 PIXEL
   DEFINE DIALOG oDlg OF oChild STYLE WS_CHILD SIZE 440, 170 PIXEL
   @ 22, 16 SAY "Nombre:" OF oDlg PIXEL
   @ 18, 100 GET cNombre OF oDlg PIXEL SIZE 300, 22 MESSAGE "Nombre o razón social del cliente"
   @ 58, 16 SAY "Crédito:" OF oDlg PIXEL
   @ 54, 100 GET nImporte PICTURE "@E 999,999.99" OF oDlg PIXEL SIZE 120, 22 MESSAGE "Límite de crédito"
   ACTIVATE DIALOG oDlg NOWAIT
   ACTIVATE WINDOW oChild
RETURN NIL
)";

// The bar's pictures and the wallpaper, drawn into `folder`.
void drawPictures(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    auto save = [&](const char* name, const QImage& image) {
        image.save(QString::fromStdString((folder / name).string()), "BMP");
    };
    auto canvas = [] {
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(QColor(239, 239, 239));
        return image;
    };
    {
        QImage image = canvas();
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(Qt::white);
        p.drawRect(7, 3, 16, 24);
        p.setPen(QPen(QColor(30, 140, 40), 4));
        p.drawLine(22, 14, 22, 28);
        p.drawLine(15, 21, 29, 21);
        save("nuevo.bmp", image);
    }
    for (bool grey : {false, true}) {
        QImage image = canvas();
        QPainter p(&image);
        const QColor body = grey ? QColor(150, 150, 150) : QColor(40, 70, 170);
        p.setPen(Qt::NoPen);
        p.setBrush(body);
        p.drawRect(5, 5, 22, 22);
        p.setBrush(grey ? QColor(200, 200, 200) : QColor(220, 220, 230));
        p.drawRect(10, 5, 12, 8);
        p.setBrush(grey ? QColor(225, 225, 225) : Qt::white);
        p.drawRect(9, 17, 14, 9);
        save(grey ? "grabarG.bmp" : "grabar.bmp", image);
    }
    {
        QImage image = canvas();
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 90, 40));
        p.drawRect(6, 4, 14, 24);
        p.setBrush(QColor(200, 40, 40));
        p.drawPolygon(QPolygon({QPoint(18, 16), QPoint(28, 9), QPoint(28, 23)}));
        save("salir.bmp", image);
    }
    for (bool yes : {true, false}) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(yes ? QColor(30, 150, 50) : QColor(200, 40, 40), 3));
        if (yes) {
            p.drawLine(3, 8, 7, 12);
            p.drawLine(7, 12, 13, 3);
        } else {
            p.drawLine(4, 4, 12, 12);
            p.drawLine(12, 4, 4, 12);
        }
        save(yes ? "si.bmp" : "no.bmp", image);
    }
    {
        QImage image(640, 480, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient gradient(0, 0, 640, 480);
        gradient.setColorAt(0, QColor(222, 232, 245));
        gradient.setColorAt(1, QColor(160, 185, 220));
        p.fillRect(image.rect(), gradient);
        p.setPen(QColor(255, 255, 255, 170));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(72);
        font.setBold(true);
        p.setFont(font);
        p.drawText(image.rect().adjusted(0, 150, 0, 0), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Zentrix"));
        save("mural.bmp", image);
    }
}

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The main frame once it shows: the first of its pop-ups holding another
// one open, with the nested one, as a user would see them.
void openMenus() {
    auto* frame = dynamic_cast<zx::kit::FramedWindow*>(zx::kit::mainWindow(*zx::xbase::Vm::current()));
    if (frame == nullptr) return;
    auto* bar = frame->menuBar();
    if (bar == nullptr || bar->actions().isEmpty()) return;
    auto nests = [](QAction* entry) {
        // The pop-ups fill themselves as they open: this one is filled now.
        auto* menu = dynamic_cast<zx::kit::ItemMenu*>(entry->menu());
        if (menu == nullptr) return false;
        menu->refill();
        for (QAction* a : menu->actions())
            if (a->menu() != nullptr) return true;
        return false;
    };
    QAction* entry = bar->actions().front();
    for (QAction* a : bar->actions())
        if (nests(a)) {
            entry = a;
            break;
        }
    bar->setActiveAction(entry);
    wait(200);
    auto* popup = qobject_cast<QMenu*>(entry->menu());
    if (popup == nullptr || !popup->isVisible()) return;
    for (QAction* a : popup->actions()) {
        if (a->menu() == nullptr) continue;
        popup->setActiveAction(a);
        a->menu()->popup(popup->mapToGlobal(popup->actionGeometry(a).topRight()));
        wait(200);
        if (!a->menu()->actions().isEmpty()) a->menu()->setActiveAction(a->menu()->actions().front());
    }
}

bool savePicture(QWidget& window, const std::string& file) {
    QPixmap picture;
    // The screen shows the open pop-ups too; the offscreen platform has
    // only the window itself.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        if (QScreen* screen = QGuiApplication::primaryScreen()) picture = screen->grabWindow(0);
    if (picture.isNull()) picture = window.grab();
    const bool saved = picture.save(QString::fromStdString(file), "PNG");
    if (!saved) std::fprintf(stderr, "kitdemo: no se pudo escribir %s\n", file.c_str());
    return saved;
}

bool compile(zx::script::ScriptProgram& program, const char* text) {
    program.setPreprocess(true);
    if (program.compile(zx::platform::utf8ToCp1252(text))) return true;
    std::fprintf(stderr, "kitdemo: %s\n", zx::platform::cp1252ToUtf8(program.getError()).c_str());
    return false;
}

// Runs a program that opens a dialog. With a screenshot file, `act` works
// the dialog once it opens, its picture is saved and the dialog ends.
// The exit code: 0, or 1 when the program does not compile or the picture
// was not saved.
int runDialogProgram(zx::xbase::Vm& vm, const char* name, const char* text, const char* title,
                     std::vector<zx::xbase::Value> args, const std::string& screenshot,
                     const std::function<void(zx::kit::DialogDriver&)>& act) {
    zx::script::ScriptProgram program(vm, name);
    if (!compile(program, text)) return 1;
    bool saved = true;
    std::unique_ptr<zx::kit::DialogScript> script;
    if (!screenshot.empty()) {
        saved = false;
        script = std::make_unique<zx::kit::DialogScript>(10000);
        script->when(title, [&](zx::kit::DialogDriver& d) {
            act(d);
            wait(500);  // the window system paints first
            saved = savePicture(*d.dialog().widget(), screenshot);
            d.type("{ESC}");
            if (!d.dialog().destroyed()) vm.send(d.dialog().self(), "End", {});
        });
    }
    program.run("", std::span<zx::xbase::Value>(args.data(), args.size()));
    zx::kit::resetKitState(vm);
    return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const auto app = zx::programs::makeApplication(argv[0]);
    app->get();  // the demo shows its windows at once
    std::string screenshot;
    bool dialog = false;
    bool grid = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--screenshot" || arg == "--dialog-screenshot" || arg == "--grid-screenshot") && i + 1 < argc) {
            screenshot = argv[++i];
            dialog = arg == "--dialog-screenshot";
            grid = arg == "--grid-screenshot";
        } else if (arg == "--dialog") {
            dialog = true;
        } else if (arg == "--grid") {
            grid = true;
        } else {
            std::fprintf(stderr, "uso: kitdemo [--dialog | --grid] [--screenshot FICHERO.png | --dialog-screenshot FICHERO.png |"
                         " --grid-screenshot FICHERO.png]\n");
            return 2;
        }
    }

    if (screenshot.empty() && QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "kitdemo: sin pantalla; ejecútelo en un escritorio o con --screenshot FICHERO.png\n");
        return 2;
    }

    zx::xbase::Vm vm;
    zx::programs::ProgramRuntime runtime(vm);  // every area's functions and classes
    bool saved = true;

    if (dialog) {
        return runDialogProgram(vm, "KITDEMO", kDialogProgram, "Alta de movimiento", {}, screenshot,
                                [](zx::kit::DialogDriver& d) {
                                    d.type("dFecha", "01022024{TAB}1234,56{TAB}ab-12ñ");
                                    d.press("Guardar copia");
                                });
    }

    const std::filesystem::path pictures =
        std::filesystem::temp_directory_path() / ("zx_kitdemo_" + std::to_string(::getpid()));
    drawPictures(pictures);
    std::string folder = zx::platform::pathToText(pictures);
    folder += '/';

    if (grid) {
        const int code = runDialogProgram(
            vm, "KITGRID", kGridProgram, "Clientes", {zx::xbase::Value(folder)}, screenshot,
            [&vm](zx::kit::DialogDriver& d) {
                // Down a few rows and to the right (the code column stays),
                // then the address of the current customer is edited in
                // its cell.
                const zx::xbase::Value brw = d.dialog().member(zx::kit::slot::win::aControls).array().at(1);
                for (const char* m : {"SetFocus", "GoDown", "GoDown", "GoDown", "GoRightMost", "GoLeft"})
                    vm.send(brw, m, {});
                vm.send(vm.send(brw, "SelectedCol", {}), "Edit", {});
                d.type("{END}");
            });
        std::error_code ec;
        std::filesystem::remove_all(pictures, ec);
        return code;
    }

    zx::script::ScriptProgram program(vm, "KITMDI");
    if (!compile(program, kFrameProgram)) return 1;
    if (!screenshot.empty()) {
        saved = false;
        QTimer::singleShot(700, [&] {
            openMenus();
            wait(400);
            zx::kit::Window* frame = zx::kit::mainWindow(*zx::xbase::Vm::current());
            if (frame == nullptr) return;
            saved = savePicture(*frame->widget(), screenshot);
            for (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr;
                 popup = QApplication::activePopupWidget())
                popup->close();
            vm.send(frame->self(), "End", {});
        });
    }
    zx::xbase::Value arg(folder);
    program.run("", std::span<zx::xbase::Value>(&arg, 1));
    zx::kit::resetKitState(vm);
    std::error_code ec;
    std::filesystem::remove_all(pictures, ec);
    return saved ? 0 : 1;
}
