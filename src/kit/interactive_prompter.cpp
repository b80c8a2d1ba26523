#include "kit/interactive_prompter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "kit/active_window_scope.h"
#include "kit/application.h"
#include "kit/event_guard.h"
#include "kit/qt_text.h"
#include "kit/win_color.h"
#include "kit/window.h"
#include "platform/codec.h"
#include "platform/path.h"

namespace zx::kit {

using namespace platform::literals;

namespace {

QString spanish(std::string_view cp1252) { return toQString(cp1252); }

QString titleOf(const Prompt& p) {
    if (!p.title.empty()) return toQString(p.title);
    switch (p.kind) {
        case PromptKind::Information: return spanish("Información"_w);
        case PromptKind::Stop: return spanish("Error"_w);
        case PromptKind::Alert: return spanish("Atención"_w);
        case PromptKind::Wait: return spanish("Por favor espere"_w);
        case PromptKind::OpenFile: return spanish("Abrir archivo"_w);
        case PromptKind::SaveFile: return spanish("Guardar como"_w);
        case PromptKind::Folder: return spanish("Seleccione una carpeta"_w);
        case PromptKind::Color: return spanish("Seleccione un color"_w);
        case PromptKind::Font: return spanish("Seleccione una fuente"_w);
        case PromptKind::Choice: return spanish("Seleccione"_w);
        default: return spanish("Seleccione"_w);
    }
}

QWidget* parentWindow() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

// Standard dialogs come with English buttons: give them ours.
void spanishButtons(QWidget* dialog) {
    for (auto* box : dialog->findChildren<QDialogButtonBox*>()) {
        if (auto* b = box->button(QDialogButtonBox::Ok)) b->setText(spanish("Aceptar"_w));
        if (auto* b = box->button(QDialogButtonBox::Cancel)) b->setText(spanish("Cancelar"_w));
    }
}

// A box is never narrower than its title (with room for the frame's
// buttons) nor than a short question needs: a narrow text does not cut
// the title to "Borr...istro".
void fitTitle(QMessageBox& box) {
    constexpr int kLeast = 320;
    constexpr int kFrameButtons = 130;
    const int wanted = std::max(kLeast, QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(
                                            box.windowTitle().trimmed()) + kFrameButtons);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

Answer messageBox(const Prompt& p) {
    QMessageBox::Icon icon = QMessageBox::Question;
    switch (p.kind) {
        case PromptKind::Information: icon = QMessageBox::Information; break;
        case PromptKind::Stop: icon = QMessageBox::Critical; break;
        case PromptKind::Alert: icon = QMessageBox::Warning; break;
        case PromptKind::RetryCancel: icon = QMessageBox::Warning; break;
        default: break;
    }
    QString text = toQString(p.text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icon, titleOf(p), text, QMessageBox::NoButton, parentWindow());
    box.setWindowModality(Qt::ApplicationModal);
    fitTitle(box);
    struct Choice {
        QAbstractButton* widget;
        Button button;
    };
    std::vector<Choice> choices;
    auto add = [&](std::string_view text, QMessageBox::ButtonRole role, Button button) {
        QPushButton* b = box.addButton(spanish(text), role);
        choices.push_back({b, button});
        return b;
    };
    switch (p.kind) {
        case PromptKind::YesNo:
        case PromptKind::NoYes: {
            QPushButton* yes = add("Sí"_w, QMessageBox::YesRole, Button::Yes);
            QPushButton* no = add("No"_w, QMessageBox::NoRole, Button::No);
            box.setDefaultButton(p.kind == PromptKind::YesNo ? yes : no);
            box.setEscapeButton(no);
            break;
        }
        case PromptKind::YesNoCancel: {
            QPushButton* yes = add("Sí"_w, QMessageBox::YesRole, Button::Yes);
            add("No"_w, QMessageBox::NoRole, Button::No);
            QPushButton* cancel = add("Cancelar"_w, QMessageBox::RejectRole, Button::Cancel);
            box.setDefaultButton(yes);
            box.setEscapeButton(cancel);
            break;
        }
        case PromptKind::RetryCancel: {
            QPushButton* retry = add("Reintentar"_w, QMessageBox::AcceptRole, Button::Retry);
            QPushButton* cancel = add("Cancelar"_w, QMessageBox::RejectRole, Button::Cancel);
            box.setDefaultButton(retry);
            box.setEscapeButton(cancel);
            break;
        }
        default: {
            QPushButton* ok = add("Aceptar"_w, QMessageBox::AcceptRole, Button::Ok);
            box.setDefaultButton(ok);
            box.setEscapeButton(ok);
            break;
        }
    }
    box.exec();
    for (const auto& c : choices)
        if (box.clickedButton() == c.widget) return Answer::of(c.button);
    return refusalOf(p.kind);
}

Answer inputBox(const Prompt& p) {
    QInputDialog dialog(parentWindow());
    dialog.setWindowTitle(titleOf(p));
    dialog.setLabelText(toQString(p.text));
    dialog.setOkButtonText(spanish("Aceptar"_w));
    dialog.setCancelButtonText(spanish("Cancelar"_w));
    if (p.kind == PromptKind::Choice) {
        QStringList items;
        for (const auto& item : p.items) items << toQString(item);
        dialog.setComboBoxItems(items);
        dialog.setOption(QInputDialog::UseListViewForComboBoxItems);
        if (p.initialIndex >= 0 && p.initialIndex < items.size()) dialog.setTextValue(items.at(p.initialIndex));
        if (dialog.exec() != QDialog::Accepted) return Answer::cancel();
        const int index = static_cast<int>(items.indexOf(dialog.textValue()));
        return index < 0 ? Answer::cancel() : Answer::withIndex(index);
    }
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(toQString(p.initial));
    if (dialog.exec() != QDialog::Accepted) return Answer::cancel();
    return Answer::withText(fromQString(dialog.textValue()));
}

QString qtPath(const std::string& text) {
    if (text.empty()) return {};
    return QString::fromStdString(platform::resolvePath(text).string());
}

QString qtFilter(const FileFilter& f) {
    QString patterns = toQString(f.patterns);
    patterns.replace(';', ' ');
    const QString description = toQString(f.description).trimmed();
    if (description.endsWith("(" + patterns + ")")) return description;
    return description + " (" + patterns + ")";
}

Answer fileDialog(const Prompt& p) {
    QFileDialog dialog(parentWindow(), titleOf(p));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, spanish("Buscar en:"_w));
    dialog.setLabelText(QFileDialog::FileName, spanish("Nombre:"_w));
    dialog.setLabelText(QFileDialog::FileType, spanish("Tipo:"_w));
    dialog.setLabelText(QFileDialog::Reject, spanish("Cancelar"_w));
    switch (p.kind) {
        case PromptKind::SaveFile:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setLabelText(QFileDialog::Accept, spanish("Guardar"_w));
            break;
        case PromptKind::Folder:
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            dialog.setLabelText(QFileDialog::Accept, spanish("Seleccionar"_w));
            break;
        default:
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setLabelText(QFileDialog::Accept, spanish("Abrir"_w));
            break;
    }
    QStringList filters;
    for (const auto& f : p.filters) filters << qtFilter(f);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    const QString start = qtPath(p.initial);
    if (!start.isEmpty()) {
        const QFileInfo info(start);
        if (info.isDir()) {
            dialog.setDirectory(start);
        } else {
            dialog.setDirectory(info.absolutePath());
            dialog.selectFile(info.fileName());
        }
    }
    if (dialog.exec() != QDialog::Accepted) return Answer::cancel();
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return Answer::cancel();
    const int filterIndex = filters.isEmpty() ? 0 : std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
    return Answer::withText(platform::pathToText(std::filesystem::path(chosen.front().toStdString())), filterIndex);
}

Answer colorDialog(const Prompt& p) {
    QColorDialog dialog(toQColor(p.color), parentWindow());
    dialog.setWindowTitle(titleOf(p));
    spanishButtons(&dialog);
    if (dialog.exec() != QDialog::Accepted) return Answer::cancel();
    return Answer::withColor(fromQColor(dialog.selectedColor()));
}

Answer fontDialog(const Prompt& p) {
    QFontDialog dialog(toQFont(p.font), parentWindow());
    dialog.setWindowTitle(titleOf(p));
    spanishButtons(&dialog);
    if (dialog.exec() != QDialog::Accepted) return Answer::cancel();
    return Answer::withFont(fontDescOf(dialog.selectedFont()));
}

bool haveWidgets() {
    needApplication();
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

Answer InteractivePrompter::ask(const Prompt& prompt) {
    if (console_ || !haveWidgets()) {
        std::fprintf(stderr, "zx: %s: %s\n", platform::cp1252ToUtf8(prompt.title).c_str(),
                     platform::cp1252ToUtf8(prompt.text).c_str());
        return refusalOf(prompt.kind);
    }
    ActiveWindowScope giveBack;
    ModalLoopScope modal;
    try {
        switch (prompt.kind) {
            case PromptKind::Input:
            case PromptKind::Choice: return inputBox(prompt);
            case PromptKind::OpenFile:
            case PromptKind::SaveFile:
            case PromptKind::Folder: return fileDialog(prompt);
            case PromptKind::Color: return colorDialog(prompt);
            case PromptKind::Font: return fontDialog(prompt);
            default: return messageBox(prompt);
        }
    } catch (...) {
        return refusalOf(prompt.kind);
    }
}

void InteractivePrompter::wait(const Prompt& prompt, const std::function<void()>& work) {
    if (console_ || !haveWidgets()) {
        ask(prompt);
        if (work) work();
        return;
    }
    auto window = std::make_unique<QDialog>(parentWindow(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setWindowTitle(titleOf(prompt));
    window->setModal(false);
    auto* layout = new QVBoxLayout(window.get());  // owned by the window
    auto* label = new QLabel(toQString(prompt.text), window.get());
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(280);
    layout->addWidget(label);
    window->show();
    raiseWindow(*window);
    if (!work) {
        // A message shown for a while: the program waits, the windows paint.
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(std::max(0.0, prompt.seconds) * 1000), &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // Paint the message before the work takes the thread.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    work();
}

}  // namespace zx::kit
