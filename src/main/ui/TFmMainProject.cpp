// The main window's project commands: load, save, save as, open, new, the
// save question and the project history.
#include "main/ui/ControlBar.h"
#include "main/ui/TFmMain.h"
#include "watch/ui/TFmWatch.h"

#include "board/Connection.h"
#include "board/Port.h"
#include "board/Prompts.h"
#include "main/MainTexts.h"
#include "main/ui/QtText.h"
#include "project/ProjectTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QToolBar>

#include <algorithm>

namespace zu {

// ---- projects ---------------------------------------------------------------

bool TFmMain::askSaveProject() {
    if (!m_state.projectChanged)
        return true;
    const bool unsaved = m_state.isUnsaved();
    const Answer a = m_prompts->question(
        std::string(unsaved ? kSaveNewProjectQuestion : kSaveCurrentProjectQuestion),
        std::string(unsaved ? kNewProjectCaption : kProjectChangedCaption), Buttons::YesNoCancel);
    if (a == Answer::Cancel)
        return false;
    // A save that did not happen (Save As cancelled, a write failure) stops
    // the action, so the changes are not thrown away.
    if (a == Answer::Yes)
        return unsaved ? SaveProjectAs1Click() : SaveProject1Click();
    return true;
}

QString RegularStyleName(const QString& family) {
    // The upright face of normal weight ("Regular", "Book", "Roman"...);
    // oblique faces are not italic to the font database, so the slant is
    // asked of the face itself. Among several ("Book", "Condensed") the
    // plainest, the shortest name, wins. A family without one gives its
    // first upright face.
    QString regular;
    QString upright;
    for (const QString& style : QFontDatabase::styles(family)) {
        if (QFontDatabase::font(family, style, 10).style() != QFont::StyleNormal)
            continue;
        if (upright.isEmpty())
            upright = style;
        if (QFontDatabase::weight(family, style) == QFont::Normal &&
            (regular.isEmpty() || style.size() < regular.size()))
            regular = style;
    }
    return regular.isEmpty() ? upright : regular;
}

namespace {

// A terminal font from the project's text: the size kept to a readable range
// and an empty or unknown family replaced by the system's fixed-width font.
// adjusted tells whether the stored text was not used as it is.
QFont TerminalFont(const std::string& name, int pointSize, bool& adjusted) {
    constexpr int kMinPoints = 6;
    constexpr int kMaxPoints = 72;
    adjusted = false;
    const QString family = fromStd(name).trimmed();
    QFont font;
    if (family.isEmpty() || !QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        adjusted = true;
    } else {
        font = QFont(family);
    }
    font.setStyleHint(QFont::Monospace);
    // The project keeps no weight or style: the family's regular face.
    font.setStyleName(RegularStyleName(font.family()));
    if (pointSize > 0) {
        font.setPointSize(std::clamp(pointSize, kMinPoints, kMaxPoints));
        adjusted = adjusted || font.pointSize() != pointSize;
    }
    return font;
}

} // namespace

void TFmMain::placeOnMonitor() {
    const QPoint topLeft = pos();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        if (g.left() <= topLeft.x() && topLeft.x() <= g.left() + g.width() &&
            g.top() <= topLeft.y() && topLeft.y() <= g.top() + g.height())
            return;
    }
    move(50, 50);
}

void TFmMain::openPortForProject() {
    // Silent: a port that cannot be opened leaves the load going on.
    if (m_port->isOpen() && m_port->portName() != m_project.link.Port)
        m_port->close();
    applyStoredPort();
    if (!m_port->isOpen())
        m_port->open();
    ShowPortStatus();
}

bool TFmMain::LoadProject(const QString& qpath) {
    const std::string path = toStd(qpath);
    const QString savedDir = QDir::currentPath();

    ProjectData data = m_project;
    data.FormWidth = width();
    data.FormHeight = height();
    data.FormLeft = x();
    data.FormTop = y();
    const std::string folder = FolderOf(path);
    const ProjectLoadResult result = ReadProjectFile(path, data, folder);
    if (result == ProjectLoadResult::NotAProject) {
        m_prompts->message(NotAProjectMessage(path));
        return false;
    }
    if (result != ProjectLoadResult::Ok)
        return false;

    if (!folder.empty())
        QDir::setCurrent(fromStd(folder));
    // Toolbar entries are rebuilt from the file (which closes the register
    // table); the toolbar starts at the top.
    closeRegisterTable();
    removeToolBar(m_toolBar);
    addToolBar(data.ToolBarPosition != 0 ? Qt::LeftToolBarArea : Qt::TopToolBarArea, m_toolBar);
    m_toolBar->show();

    m_project = data;
    if (m_watch)
        m_watch->loadFromProject();
    m_controlBar->load(m_project.toolbar);
    applyFont(TerminalFont(m_project.FontName, m_project.FontSize, m_fontAdjusted));

    if (m_project.FormWidth > 0 && m_project.FormHeight > 0)
        resize(m_project.FormWidth, m_project.FormHeight);
    move(m_project.FormLeft, m_project.FormTop);
    placeOnMonitor();

    openPortForProject();

    m_rx->currentDevice = 0;
    m_ring.setWritePos(0);

    AdoptProjectPath(m_state, path);
    m_state.projectChanged = false;
    setWindowTitle(titleText() + (simulationMode() ? texts::kSimulationCaption : " - ") +
                   fromStd(m_state.name));
    QDir::setCurrent(savedDir);
    AddToHistory(m_state.path);
    return true;
}

bool TFmMain::SaveProject1Click() {
    if (m_state.isUnsaved()) {
        // A project never saved has no file yet: ask for one.
        return SaveProjectAs1Click();
    }
    m_project.FormWidth = width();
    m_project.FormHeight = height();
    m_project.FormLeft = x();
    m_project.FormTop = y();
    if (!m_fontAdjusted) {
        m_project.FontName = toStd(m_font.family());
        m_project.FontSize =
            m_font.pointSize() > 0 ? m_font.pointSize() : qRound(m_font.pixelSize() * 72.0 / 96.0);
    }
    m_project.ToolBarPosition = toolBarArea(m_toolBar) == Qt::LeftToolBarArea ? 1 : 0;
    std::string error;
    if (!WriteProjectFile(m_state.path, m_project, m_state.folder, &error)) {
        m_prompts->message(CannotOpenFileMessage(m_state.path));
        return false;
    }
    if (!m_state.folder.empty())
        QDir::setCurrent(fromStd(m_state.folder));
    m_state.projectChanged = false;
    return true;
}

bool TFmMain::SaveProjectAs1Click() {
    const QString savedDir = QDir::currentPath();
    FileChoice choice;
    choice.title = std::string(kSaveProjectAsTitle);
    choice.directory = m_state.isUnsaved() ? m_state.folder : FolderOf(m_state.path);
    choice.fileName = m_state.name + std::string(kProjectExtension);
    choice.filter = std::string(kProjectFilter);
    bool saved = false;
    for (;;) {
        const std::optional<std::string> name = m_prompts->chooseSaveFile(choice);
        if (!name)
            break;
        if (QFileInfo::exists(fromStd(*name))) {
            const Answer a = m_prompts->question(std::string(kOverwriteQuestion),
                                                 FileExistsCaption(*name), Buttons::YesNoCancel);
            if (a == Answer::No)
                continue;
            if (a == Answer::Cancel)
                break;
        }
        const std::string path = ChangeExtension(*name, kProjectExtension);
        m_state.path = path;
        m_state.name = FileNameWithoutExtension(path);
        m_state.folder = FolderOf(path);
        saved = SaveProject1Click();
        setWindowTitle(titleText() + "  - " + fromStd(m_state.name));
        break;
    }
    QDir::setCurrent(savedDir);
    AddToHistory(m_state.path);
    return saved;
}

void TFmMain::OpenProject1Click() {
    const QString savedDir = QDir::currentPath();
    if (!askSaveProject())
        return;
    FileChoice choice;
    choice.title = std::string(kOpenProjectTitle);
    choice.directory = m_state.isUnsaved() ? m_state.folder : FolderOf(m_state.path);
    choice.fileName = m_state.name + std::string(kProjectExtension);
    choice.filter = std::string(kProjectFilter);
    if (const auto name = m_prompts->chooseOpenFile(choice))
        LoadProject(fromStd(*name));
    QDir::setCurrent(savedDir);
    TBtnFlushClick();
}

void TFmMain::NewProject1Click() {
    if (!askSaveProject())
        return;
    m_project.toolbar.clear();
    m_controlBar->clear();
    ResetToNewProject(m_state);
    setWindowTitle(titleText() + "  - " + fromStd(kNewProjectName));
    m_state.projectChanged = false;
}

// ---- project history --------------------------------------------------------

void TFmMain::AddToHistory(const std::string& path) {
    // "0" only marks a project never saved; it names no file.
    if (path.empty() || path == kUnsavedProjectPath)
        return;
    m_history.AddToHistory(path);
    rebuildHistoryMenu();
}

void TFmMain::rebuildHistoryMenu() {
    for (QAction* a : m_historyActions) {
        m_fileMenu->removeAction(a);
        a->deleteLater();
    }
    m_historyActions.clear();
    for (const HistoryMenuItem& item : m_history.menuItems()) {
        auto* a = new QAction(fromStd(item.caption).replace('&', "&&"), this);
        a->setObjectName(QString("History%1").arg(item.slot));
        a->setStatusTip(fromStd(item.hint));
        a->setData(item.tag);
        if (item.hasAction) {
            a->setCheckable(true);
            a->setChecked(item.checked);
            const int slot = item.slot;
            connect(a, &QAction::triggered, this, [this, slot] { HistoryClick(slot); });
        }
        m_fileMenu->addAction(a);
        m_historyActions << a;
    }
}

void TFmMain::HistoryClick(int slot) {
    const std::string path = m_history.path(slot);
    if (!askSaveProject())
        return;
    if (!LoadProject(fromStd(path)))
        m_prompts->message(CannotFindMessage(path));
    TBtnFlushClick();
    // The tick follows slot 0 even when the click was on the ticked item.
    rebuildHistoryMenu();
}

} // namespace zu
