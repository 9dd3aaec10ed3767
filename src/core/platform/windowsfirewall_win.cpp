// SPDX-License-Identifier: MIT
// Reads Windows Firewall through its COM interface (INetFwPolicy2).
#include "core/platform/windowsfirewall.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <windows.h>
#include <initguid.h>
#include <netfw.h>
#include <oleauto.h>

namespace {

// Holds one COM interface and releases it.
template<typename T>
class ComRef
{
public:
    ComRef() = default;
    ~ComRef()
    {
        if (pointer)
            pointer->Release();
    }
    // A copy would hold the same pointer without its own reference, and both destructors would
    // release it.
    ComRef(const ComRef &) = delete;
    ComRef &operator=(const ComRef &) = delete;

    // For calls that store an already counted reference through the pointer. What the holder had
    // before is overwritten without a Release, so pass it only while the holder is empty.
    T **out() { return &pointer; }
    void **outVoid() { return reinterpret_cast<void **>(&pointer); }
    T *operator->() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }

private:
    T *pointer = nullptr;
};

// Owns a string that a COM getter allocates for its caller. A string that was never filled stays
// null, which SysFreeString() accepts.
class Bstr
{
public:
    Bstr() = default;
    ~Bstr() { SysFreeString(string); }
    Bstr(const Bstr &) = delete;
    Bstr &operator=(const Bstr &) = delete;

    BSTR *out() { return &string; }
    QString text() const
    {
        // A BSTR carries its own length, and a null one means an empty string. A rule that names
        // no program or ports thus yields empty text, which Rule takes as every program or every
        // port.
        return string ? QString::fromWCharArray(string, int(SysStringLen(string))) : QString();
    }

private:
    BSTR string = nullptr;
};

// Rules may name programs through %ProgramFiles% and the like.
QString expanded(const QString &path)
{
    if (!path.contains(QLatin1Char('%')))
        return path;
    wchar_t buffer[MAX_PATH * 2];
    const DWORD length = ExpandEnvironmentStringsW(reinterpret_cast<const wchar_t *>(path.utf16()),
                                                   buffer, DWORD(sizeof buffer / sizeof *buffer));
    // The returned length counts the closing zero. It is 0 on failure and more than the buffer's
    // 520 characters when the result did not fit; both keep the path as the rule spells it.
    return length > 0 && length <= sizeof buffer / sizeof *buffer ? QString::fromWCharArray(buffer)
                                                                  : path;
}

// Reads all properties into locals first, so *rule is untouched when one getter fails.
bool readRule(INetFwRule *com, WindowsFirewall::Rule *rule)
{
    VARIANT_BOOL enabled = VARIANT_FALSE;
    NET_FW_RULE_DIRECTION direction = NET_FW_RULE_DIR_IN;
    NET_FW_ACTION action = NET_FW_ACTION_BLOCK;
    LONG protocol = 0, profiles = 0;
    Bstr program, ports;
    if (FAILED(com->get_Enabled(&enabled)) || FAILED(com->get_Direction(&direction))
        || FAILED(com->get_Action(&action)) || FAILED(com->get_Protocol(&protocol))
        || FAILED(com->get_Profiles(&profiles)) || FAILED(com->get_ApplicationName(program.out()))
        || FAILED(com->get_LocalPorts(ports.out())))
        return false;
    // VARIANT_TRUE is -1, not 1, so the test is against VARIANT_FALSE.
    rule->enabled = enabled != VARIANT_FALSE;
    rule->inbound = direction == NET_FW_RULE_DIR_IN;
    rule->allow = action == NET_FW_ACTION_ALLOW;
    rule->protocol = int(protocol);
    rule->profiles = int(profiles);
    rule->program = expanded(program.text());
    rule->localPorts = ports.text();
    return true;
}

// False when any of it cannot be read: then nothing is known.
bool readState(WindowsFirewall::State *state)
{
    ComRef<INetFwPolicy2> policy;
    // Needs COM initialized on this thread, which currentFinding() does before the call.
    if (FAILED(CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_INetFwPolicy2, policy.outVoid())))
        return false;
    LONG active = 0;
    if (FAILED(policy->get_CurrentProfileTypes(&active)))
        return false;
    state->activeProfiles = int(active);
    // The active profiles are a bit set, since several networks can be connected at once: 5 is
    // Domain and Public, so Private is skipped and its bits stay clear in all the sets.
    for (const int profile :
         { WindowsFirewall::Domain, WindowsFirewall::Private, WindowsFirewall::Public }) {
        if (!(active & profile))
            continue;
        const auto type = NET_FW_PROFILE_TYPE2(profile);
        VARIANT_BOOL enabled = VARIANT_FALSE, blockAll = VARIANT_FALSE;
        NET_FW_ACTION inbound = NET_FW_ACTION_BLOCK;
        if (FAILED(policy->get_FirewallEnabled(type, &enabled))
            || FAILED(policy->get_BlockAllInboundTraffic(type, &blockAll))
            || FAILED(policy->get_DefaultInboundAction(type, &inbound)))
            return false;
        if (enabled != VARIANT_FALSE)
            state->enabledProfiles |= profile;
        if (blockAll != VARIANT_FALSE)
            state->blockAllProfiles |= profile;
        if (inbound == NET_FW_ACTION_ALLOW)
            state->allowByDefaultProfiles |= profile;
    }
    // With the firewall off on the active profiles no rule can drop a reply, so the rules are not
    // listed. This still counts as a successful read.
    if (!state->enabledProfiles)
        return true;

    ComRef<INetFwRules> rules;
    ComRef<IUnknown> enumerator;
    ComRef<IEnumVARIANT> items;
    if (FAILED(policy->get_Rules(rules.out())) || FAILED(rules->get__NewEnum(enumerator.out()))
        || FAILED(enumerator->QueryInterface(IID_IEnumVARIANT, items.outVoid())))
        return false;
    VARIANT item;
    VariantInit(&item);
    ULONG fetched = 0;
    while (items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        ComRef<INetFwRule> com;
        WindowsFirewall::Rule rule;
        if (item.vt == VT_DISPATCH && item.pdispVal
            && SUCCEEDED(item.pdispVal->QueryInterface(IID_INetFwRule, com.outVoid()))
            && readRule(com.operator->(), &rule))
            state->rules.append(rule);
        // Drops the reference the item holds and empties it for the next round; com has its own
        // from QueryInterface().
        VariantClear(&item);
    }
    return true;
}

} // namespace

QString WindowsFirewall::currentFinding(quint16 port)
{
    // The window's thread has COM already (S_FALSE); any other thread gets
    // it for the call.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    State state;
    const bool read = readState(&state);
    // S_FALSE is a success too and must be balanced. A failure, such as a thread already in the
    // other threading model, must not be, or COM would be shut down under its owner. The
    // interfaces are gone by now, released as readState() returned.
    if (SUCCEEDED(com))
        CoUninitialize();
    if (!read)
        return QString();
    // Qt gives the path with forward slashes, while Windows writes rule paths with backslashes.
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    int overruled = 0;
    const int blocked = blockedProfiles(state, program, port, &overruled);
    return finding(blocked, overruled, QFileInfo(program).fileName());
}
