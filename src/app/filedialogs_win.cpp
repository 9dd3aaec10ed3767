// SPDX-License-Identifier: MIT
#include "filedialogs_p.h"

#include "core/discoverylog.h"
#include "core/platform/settingsstore.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

#include <vector>

#include <windows.h>
#include <shobjidl.h>

// The system's own file dialog, called directly: a QFileDialog, even one
// that only hands over to it, opens Qt's settings as it is made, and under
// Windows that makes a key in the registry. Set up as Qt's native dialog
// sets it up, so the operator sees the dialog the installed copy shows.
namespace FileDialogs {

namespace {

QString folderKey() { return stateGroup() + QStringLiteral("/lastFolder"); }

// Releases the interface it holds as it goes.
template<typename T>
class ComPointer
{
public:
    ComPointer() = default;
    ComPointer(const ComPointer &) = delete;
    ComPointer &operator=(const ComPointer &) = delete;
    ~ComPointer()
    {
        if (held)
            held->Release();
    }
    T *operator->() const { return held; }
    T *get() const { return held; }
    T **out() { return &held; }
    void **outVoid() { return reinterpret_cast<void **>(&held); }

private:
    T *held = nullptr;
};

const wchar_t *wide(const QString &text) { return reinterpret_cast<const wchar_t *>(text.utf16()); }

QString pathOf(IShellItem *item)
{
    wchar_t *name = nullptr;
    if (!item || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || !name)
        return QString();
    const QString path = QDir::fromNativeSeparators(QString::fromWCharArray(name));
    CoTaskMemFree(name);
    return path;
}

void setFolder(IFileDialog *dialog, const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    ComPointer<IShellItem> item;
    if (SUCCEEDED(SHCreateItemFromParsingName(wide(QDir::toNativeSeparators(folder)), nullptr,
                                              IID_IShellItem, item.outVoid())))
        dialog->SetFolder(item.get());
}

// A filter as the dialog lists it: "Text (*.txt *.log)" shows as it is and
// matches "*.txt;*.log"; one matching no suffix ("All files (*)") shows
// without its pattern, which the dialog adds.
struct Filter
{
    QString name;
    QString patterns;
};

std::vector<Filter> filtersOf(const QStringList &list)
{
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    std::vector<Filter> result;
    for (const QString &text : list) {
        const int open = text.lastIndexOf(u'(');
        const int close = open == -1 ? -1 : text.indexOf(u')', open + 1);
        Filter filter { text, close == -1 ? text : text.mid(open + 1, close - open - 1).trimmed() };
        if (filter.patterns.isEmpty())
            filter.patterns = QStringLiteral("*");
        filter.patterns.replace(separators, QStringLiteral(";"));
        if (!filter.patterns.startsWith(QLatin1String("*.")) && open > 0)
            filter.name = text.left(open).trimmed();
        result.push_back(filter);
    }
    return result;
}

// The first suffix of the filters ("txt" of "Text (*.txt)"): with a default
// suffix set, the dialog changes the name's suffix as the filter changes.
QString firstSuffix(const std::vector<Filter> &filters)
{
    for (const Filter &filter : filters) {
        if (filter.patterns.startsWith(QLatin1String("*."))) {
            const QString suffix = filter.patterns.mid(2).section(u';', 0, 0);
            if (!suffix.isEmpty() && !suffix.contains(u'*'))
                return suffix;
        }
    }
    return QString();
}

// Whether Explorer shows hidden files (1; 2 hides them), as Qt reads it:
// shown unless Explorer says otherwise. Read without making any key.
bool explorerShowsHidden()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    return RegGetValueW(HKEY_CURRENT_USER,
                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                        L"Hidden", RRF_RT_REG_DWORD, nullptr, &value, &size)
        != ERROR_SUCCESS
        || value == 1;
}

// COM on this thread for as long as it lives (Qt has it already on the
// window's thread, so this only counts one more use).
class ComUse
{
public:
    ComUse()
        : result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))
    { }
    ComUse(const ComUse &) = delete;
    ComUse &operator=(const ComUse &) = delete;
    ~ComUse()
    {
        if (SUCCEEDED(result))
            CoUninitialize();
    }

private:
    HRESULT result;
};

} // namespace

QString runPortable(QWidget *parent, const QString &caption, bool save, const QString &proposed,
                    const QString &filters, QString *chosenFilter, const QString &programFolder)
{
    const ComUse com;
    ComPointer<IFileDialog> dialog;
    const HRESULT made = save
        ? CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                           dialog.outVoid())
        : CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                           dialog.outVoid());
    if (FAILED(made) || !dialog.get()) {
        qCWarning(lcWindow, "the system's file dialog could not be made (0x%08lx)",
                  static_cast<unsigned long>(made));
        return QString();
    }

    // Not added to the system's recent documents, which are outside the
    // copy's folder.
    FILEOPENDIALOGOPTIONS options = FOS_PATHMUSTEXIST | FOS_DONTADDTORECENT;
    if (explorerShowsHidden())
        options |= FOS_FORCESHOWHIDDEN;
    options |= save ? FOS_NOREADONLYRETURN | FOS_OVERWRITEPROMPT : FOS_FILEMUSTEXIST;
    dialog->SetOptions(options);
    dialog->SetTitle(wide(caption));

    const QStringList filterTexts = filters.split(QStringLiteral(";;"));
    const std::vector<Filter> list = filtersOf(filterTexts);
    std::vector<COMDLG_FILTERSPEC> fileTypes;
    for (const Filter &filter : list)
        fileTypes.push_back({ wide(filter.name), wide(filter.patterns) });
    if (!fileTypes.empty()) {
        dialog->SetFileTypes(UINT(fileTypes.size()), fileTypes.data());
        dialog->SetFileTypeIndex(1);
    }
    const QString suffix = save ? firstSuffix(list) : QString();
    if (!suffix.isEmpty())
        dialog->SetDefaultExtension(wide(suffix));

    const auto settings = SettingsStore::open(programFolder);
    if (!proposed.isEmpty()) {
        const QFileInfo file(proposed);
        setFolder(dialog.get(), file.absolutePath());
        dialog->SetFileName(wide(file.fileName()));
    } else {
        setFolder(dialog.get(), settings->value(folderKey()).toString());
    }

    // Stands for the dialog among Qt's windows while it shows, as Qt's own
    // native dialogs do, so that the program's other windows are blocked.
    QWidget *window = parent ? parent->window() : nullptr;
    QDialog standIn(window);
    standIn.setAttribute(Qt::WA_DontShowOnScreen);
    standIn.setModal(true);
    standIn.show();
    const HWND owner = window ? reinterpret_cast<HWND>(window->winId()) : nullptr;
    const bool accepted = dialog->Show(owner) == S_OK;
    standIn.hide();

    QString path;
    ComPointer<IShellItem> item;
    if (accepted && SUCCEEDED(dialog->GetResult(item.out())))
        path = pathOf(item.get());
    QString folder = path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
    if (folder.isEmpty()) {
        ComPointer<IShellItem> shown;
        if (SUCCEEDED(dialog->GetFolder(shown.out())))
            folder = pathOf(shown.get());
    }
    if (!folder.isEmpty())
        settings->setValue(folderKey(), folder);
    if (!path.isEmpty() && chosenFilter) {
        UINT index = 0;
        if (SUCCEEDED(dialog->GetFileTypeIndex(&index)) && index >= 1
            && int(index) <= filterTexts.size())
            *chosenFilter = filterTexts.at(int(index) - 1);
    }
    return path;
}

} // namespace FileDialogs
