#pragma once
// What the parameter windows need of the main window: the parameter store,
// the connections list, the category list and its rebuild, the folder of the
// settings files and the program-wide "Run as administrator" switch. The
// main window installs itself; tests install a stand-in.

#include <QString>

class TKConnections;
class TKParameters;
class TKSortedStringList;

class IKParameterHost {
public:
    virtual ~IKParameterHost() = default;
    virtual TKParameters &Parameters() = 0;
    virtual TKConnections &Connections() = 0;
    virtual TKSortedStringList &ParamCategories() = 0;
    virtual void LoadParamCategories() = 0;
    // The folder of the settings files, with a trailing "/".
    virtual QString ParentFolder() const = 0;
    virtual bool IsRunAsAdmin() const = 0;
    virtual void SetIsRunAsAdmin(bool aValue) = 0;
};

void KSetParameterHost(IKParameterHost *aHost);
// The installed host, or nullptr before the main window exists.
IKParameterHost *KParameterHost();
