// The interactive prompter shows real Qt dialogs; these tests run them on
// the offscreen platform and act on them as a user would, from a timer.
#include "kit/interactive_prompter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#include "kit/qt_text.h"
#include "kit/win_color.h"
#include "platform/codec.h"
#include "qt_app.h"

namespace zx::kit {
namespace {

using namespace platform::literals;

// Waits for a modal dialog of type W to be shown, then acts on it. A dialog
// that never comes fails the test; one left open is closed after 5 seconds.
template <class W>
class WhenShown {
public:
    explicit WhenShown(std::function<void(W*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(10);
    }
    ~WhenShown() { EXPECT_TRUE(done_) << "the dialog never opened"; }

private:
    void poll() {
        ++ticks_;
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* w = qobject_cast<W*>(modal); w && w->isVisible() && !done_) {
            done_ = true;
            timer_.stop();
            act_(w);
        } else if (ticks_ > 500 && modal) {
            ADD_FAILURE() << "an unexpected dialog stayed open";
            if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
        }
    }

    std::function<void(W*)> act_;
    QTimer timer_;
    int ticks_ = 0;
    bool done_ = false;
};

QAbstractButton* buttonWithText(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text) return b;
    return nullptr;
}

class InteractivePrompterTest : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
    InteractivePrompter prompter_;
};

TEST_F(InteractivePrompterTest, YesNoBoxIsAnsweredByClickingSi) {
    QString shownText, shownTitle, defaultText;
    QStringList buttons;
    WhenShown<QMessageBox> driver([&](QMessageBox* box) {
        shownText = box->text();
        shownTitle = box->windowTitle();
        for (auto* b : box->buttons()) buttons << b->text();
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        buttonWithText(box, QString::fromUtf8("Sí"))->click();
    });
    EXPECT_TRUE(prompter_.yesNo("Desea salir de Zentrix"_w, "Salir del Sistema"_w));
    EXPECT_EQ(shownText, "Desea salir de Zentrix");
    EXPECT_EQ(shownTitle, "Salir del Sistema");
    EXPECT_TRUE(buttons.contains(QString::fromUtf8("Sí")));
    EXPECT_TRUE(buttons.contains("No"));
    EXPECT_EQ(defaultText, QString::fromUtf8("Sí"));
}

TEST_F(InteractivePrompterTest, AShortQuestionShowsItsLinesAndItsWholeTitle) {
    QString text;
    int width = 0, titleWidth = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenShown<QMessageBox> driver([&](QMessageBox* box) {
        text = box->text();
        icon = box->icon();
        width = box->width();
        titleWidth = QFontMetrics(box->font()).horizontalAdvance(box->windowTitle());
        buttonWithText(box, QString::fromUtf8("Sí"))->click();
    });
    EXPECT_TRUE(prompter_.yesNo("Clave 000123\r\nDe Clientes", " Borrar Registro "));
    EXPECT_EQ(text, "Clave 000123\nDe Clientes");
    EXPECT_EQ(icon, QMessageBox::Question);
    // Room for the whole title beside the frame's own buttons.
    EXPECT_GE(width, 320);
    EXPECT_GE(width, titleWidth + 100);
}

TEST_F(InteractivePrompterTest, NoYesBoxDefaultsToNo) {
    QString defaultText;
    WhenShown<QMessageBox> driver([&](QMessageBox* box) {
        defaultText = box->defaultButton()->text();
        box->defaultButton()->click();
    });
    EXPECT_FALSE(prompter_.noYes("¿Eliminar?"_w, "Confirmar"));
    EXPECT_EQ(defaultText, "No");
}

TEST_F(InteractivePrompterTest, MessageBoxesShowAccentedTextsAndAceptar) {
    QString text, button;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenShown<QMessageBox> driver([&](QMessageBox* box) {
        text = box->text();
        icon = box->icon();
        button = box->buttons().front()->text();
        box->buttons().front()->click();
    });
    prompter_.stop("No fué posible acceder al DSN: "_w, "Error");
    EXPECT_EQ(text, QString::fromUtf8("No fué posible acceder al DSN: "));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(button, "Aceptar");
}

TEST_F(InteractivePrompterTest, EscapeCancelsAYesNoCancelBox) {
    WhenShown<QMessageBox> driver([](QMessageBox* box) { box->escapeButton()->click(); });
    EXPECT_EQ(prompter_.yesNoCancel("¿Guardar los cambios?"_w, "Salir"), Button::Cancel);
}

TEST_F(InteractivePrompterTest, InputBoxStartsFromTheDefault) {
    QString shownDefault, ok;
    WhenShown<QInputDialog> driver([&](QInputDialog* d) {
        shownDefault = d->textValue();
        ok = d->okButtonText();
        d->setTextValue(QString::fromUtf8("Compañía"));
        d->accept();
    });
    EXPECT_EQ(prompter_.input("Empresa:", "Datos", "Demo"), "Compañía"_w);
    EXPECT_EQ(shownDefault, "Demo");
    EXPECT_EQ(ok, "Aceptar");
}

TEST_F(InteractivePrompterTest, CancelledInputAnswersNothing) {
    WhenShown<QInputDialog> driver([](QInputDialog* d) { d->reject(); });
    EXPECT_EQ(prompter_.input("Empresa:", "Datos", "Demo"), std::nullopt);
}

TEST_F(InteractivePrompterTest, ListSelectionAnswersTheIndex) {
    WhenShown<QInputDialog> driver([](QInputDialog* d) {
        EXPECT_EQ(d->comboBoxItems().size(), 3);
        EXPECT_EQ(d->textValue(), "Martes");
        d->setTextValue("Miércoles");
        d->accept();
    });
    EXPECT_EQ(prompter_.choose("Día"_w, {"Lunes", "Martes", std::string("Miércoles"_w)}, 1), 2);
}

TEST_F(InteractivePrompterTest, ColourPickerAnswersAColourNumber) {
    WhenShown<QColorDialog> driver([](QColorDialog* d) {
        EXPECT_EQ(fromQColor(d->currentColor()), rgb(243, 250, 200));
        d->setCurrentColor(QColor(0, 0, 255));
        d->accept();
    });
    EXPECT_EQ(prompter_.color(rgb(243, 250, 200), "Color"), 16711680u);
}

TEST_F(InteractivePrompterTest, FilePickerAnswersThePathAndFilter) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("informe.dbf");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QStringList filters;
    WhenShown<QFileDialog> driver([&](QFileDialog* d) {
        filters = d->nameFilters();
        d->selectFile(file);
        static_cast<QDialog*>(d)->accept();
    });
    const auto choice = prompter_.openFile("Abrir", "Archivo DBF (*.dbf) |*.dbf|Todos|*.*", fromQString(dir.path()));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->path, fromQString(file));
    EXPECT_EQ(choice->filterIndex, 0);
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0], "Archivo DBF (*.dbf)");
    EXPECT_EQ(filters[1], "Todos (*.*)");
}

TEST_F(InteractivePrompterTest, WaitMessageIsShownWhileTheWorkRuns) {
    bool shown = false;
    prompter_.waitWhile("Conectando con MySql-Server", "Servidor", [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->windowTitle() != "Servidor") continue;
            for (auto* label : w->findChildren<QLabel*>())
                if (label->text() == "Conectando con MySql-Server") shown = true;
        }
    });
    EXPECT_TRUE(shown);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->windowTitle() == "Servidor");
}

}  // namespace
}  // namespace zx::kit
