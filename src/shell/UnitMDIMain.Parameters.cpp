// The main window's parameter stores: the parameters, the connections list
// and the category list derived from the parameters.

#include "shell/UnitMDIMain.h"

#include "infrastructure/Kovra.Utils.h"
#include "parameters/Kovra.Launcher.Connections.h"
#include "parameters/Kovra.Launcher.ParamTable.h"
#include "parameters/Kovra.Launcher.Parameter.h"
#include "platform/Kovra.Utils.Gui.h"

#include <QMessageBox>

namespace {

const char *const cParamFileNotWhole =
    "Params.kini could not be read completely; the parameters read so far are in use, but the file will not be "
    "rewritten (deleted parameters stay in it) until it is repaired.";

} // namespace

TKParameters &TFormMDIMain::Parameters()
{
    if (!FParameters) {
        FParameters = std::make_unique<TKParameters>();
        try {
            FParameters->LoadData(FParentFolder + QString::fromLatin1(cParam_INI));
        } catch (const std::exception &) {
            // The section that stopped the load is named in LoadError; the
            // store keeps what was read before it.
        }
        // Said once, when the store is created: a later request for it must
        // not stop on the same file again.
        if (!FParameters->IsLoaded())
            QMessageBox::warning(KDialogOwner(this), QStringLiteral("Launcher"),
                                 QString::fromLatin1(cParamFileNotWhole) + QLatin1Char('\n') +
                                     FParameters->LoadError());
        LoadParamCategories();
    }
    return *FParameters;
}

TKConnections &TFormMDIMain::Connections()
{
    if (!FConnections)
        FConnections = std::make_unique<TKConnections>();
    return *FConnections;
}

QString TFormMDIMain::ConnectionsFileName() const
{
    return FConnections ? FConnections->StoredFileName() : QString();
}

void TFormMDIMain::LoadParamCategories()
{
    TKSortedStringList &lCategories = ParamCategories();
    lCategories.Clear();
    lCategories.AddStrings(KParamCategories(Parameters()));
}
