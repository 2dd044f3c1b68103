// Widget creation from resource files: registries, the resource-file loader,
// the tree builder and the text-to-callback converter.
#include "wc/wc.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/ShellP.h>
#include <X11/StringDefs.h>
#include <X11/Xresource.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>

namespace {

// The closure is what a callback receives when its list entry has no arguments of its own.
struct CallbackReg {
    XtCallbackProc proc;
    XtPointer closure;
};

// Being created on first use, the table also works for registrations made during static
// initialisation. It is shared by the whole process, whichever application context a registration
// names.
std::map<std::string, CallbackReg> &callbacks() {
    static std::map<std::string, CallbackReg> m;
    return m;
}
std::map<std::string, WcConstructorProc> &constructors() {
    static std::map<std::string, WcConstructorProc> m;
    return m;
}
std::map<std::string, WidgetClass> &classes() {
    static std::map<std::string, WidgetClass> m;
    return m;
}

// A converter cannot report an error to the builder directly, as Xt calls it from inside widget
// creation, so the two share this flag. WcWidgetCreation clears it at its start.
bool gFailed = false;       // set by the converter or the builder; stops creation
bool gTrace = false;
std::string gLoadedFile;
XtAppContext gConverterApp = nullptr;

// Both strings go to fprintf on each call, so a format with a single value ends in a further %s,
// which the empty default of b fills.
void fail(const char *fmt, const char *a, const char *b = "") {
    fprintf(stderr, fmt, a, b);
    gFailed = true;
}

std::string trim(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Stores a callback list as the converted value.
Boolean storeList(XrmValuePtr to, XtCallbackList list) {
    // Follows Xt's converter protocol. A caller with its own storage gets the list copied there,
    // or False and the needed size if the storage is too small. A caller without storage is
    // pointed at this static, which holds only until the next conversion.
    static XtCallbackList result;
    if (to->addr) {
        if (to->size < sizeof(XtCallbackList)) {
            to->size = sizeof(XtCallbackList);
            return False;
        }
        *reinterpret_cast<XtCallbackList *>(to->addr) = list;
    } else {
        result = list;
        to->addr = reinterpret_cast<XPointer>(&result);
    }
    to->size = sizeof(XtCallbackList);
    return True;
}

// Text to callback list. An unknown name gives an empty list and marks the
// creation failed (the builder stops after this widget).
Boolean cvtStringToCallback(Display *, XrmValuePtr, Cardinal *, XrmValuePtr from, XrmValuePtr to, XtPointer *) {
    const char *text = from->addr ? static_cast<const char *>(from->addr) : "";
    std::vector<WcCallbackEntry> entries;
    if (!WcParseCallbackList(text, entries)) {
        fail("Wc: bad callback list \"%s\"%s\n", text);
        // storeList still returns True here, so Xt takes the empty list as a valid result; the
        // error travels through gFailed alone.
        return storeList(to, nullptr);
    }
    // All names are checked before anything is allocated, so a bad list leaves nothing behind.
    for (const auto &e : entries) {
        if (!callbacks().count(e.name)) {
            fail("Wc: unknown callback \"%s\" in \"%s\"\n", e.name.c_str(), text);
            return storeList(to, nullptr);
        }
    }
    // The list lives as long as the program (resources keep pointing at it).
    auto *list = static_cast<XtCallbackRec *>(calloc(entries.size() + 1, sizeof(XtCallbackRec)));
    // calloc made one entry more than needed; its null callback is the end mark Xt looks for.
    for (size_t i = 0; i < entries.size(); ++i) {
        const CallbackReg &reg = callbacks()[entries[i].name];
        list[i].callback = reg.proc;
        // The arguments are copied because entries goes away on return while the list stays in
        // use.
        list[i].closure = entries[i].hasArgs ? static_cast<XtPointer>(strdup(entries[i].args.c_str())) : reg.closure;
    }
    return storeList(to, list);
}

// Called by each registration function and by WcWidgetCreation, so the converter is in place
// before the builder creates widgets. Only the latest context is remembered, and a different one
// gets the converter installed again.
void ensureConverter(XtAppContext app) {
    if (gConverterApp == app || !app) return;
    gConverterApp = app;
    // Without caching, the converter runs for each use of a text. A cached result would let a
    // second use of a bad list pass without setting gFailed.
    XtAppSetTypeConverter(app, XtRString, XtRCallback, cvtStringToCallback, nullptr, 0, XtCacheNone, nullptr);
}

// Name and class quarks from the application shell down to w.
void widgetPath(Widget w, std::vector<XrmQuark> &names, std::vector<XrmQuark> &cls) {
    // Collected from w upwards, then walked backwards, because the resource manager matches from
    // the root down.
    std::vector<Widget> chain;
    for (Widget p = w; p; p = XtParent(p)) chain.push_back(p);
    names.clear();
    cls.clear();
    for (size_t i = chain.size(); i-- > 0;) {
        Widget c = chain[i];
        if (i == chain.size() - 1) {
            String an = nullptr, ac = nullptr;
            // The root counts under the application's class and not its widget class, so entries
            // that begin with the application class match here as they do in Xt's own lookups.
            XtGetApplicationNameAndClass(XtDisplayOfObject(c), &an, &ac);
            names.push_back(XrmStringToQuark(XtName(c)));
            cls.push_back(XrmStringToQuark(ac ? ac : XtClass(c)->core_class.class_name));
        } else {
            names.push_back(XrmStringToQuark(XtName(c)));
            cls.push_back(XrmStringToQuark(XtClass(c)->core_class.class_name));
        }
    }
}

// Gives the class name of a resource by raising its first letter: wcChildren becomes WcChildren.
std::string capitalised(const char *res) {
    std::string s = res;
    if (!s.empty()) s[0] = static_cast<char>(toupper(static_cast<unsigned char>(s[0])));
    return s;
}

// WcWidgetCreation merges the resource file into this same database, so lookups after that see its
// entries.
XrmDatabase databaseOf(Widget w) { return XtScreenDatabase(XtScreenOfObject(w)); }

// A resource of the widget w itself.
const char *ownResource(Widget w, const char *res) {
    std::vector<XrmQuark> n, c;
    widgetPath(w, n, c);
    n.push_back(XrmStringToQuark(res));
    c.push_back(XrmStringToQuark(capitalised(res).c_str()));
    // The query takes no length, so both lists must have the same number of quarks and end in
    // NULLQUARK.
    n.push_back(NULLQUARK);
    c.push_back(NULLQUARK);
    XrmRepresentation type;
    XrmValue value;
    // The text belongs to the database: callers must not free or change it, and it holds only as
    // long as the entry does.
    if (XrmQGetResource(databaseOf(w), n.data(), c.data(), &type, &value) && value.addr) return value.addr;
    return nullptr;
}

// A resource of a child that does not exist yet (class "Wc").
const char *childResource(Widget parent, const char *child, const char *res) {
    std::vector<XrmQuark> n, c;
    widgetPath(parent, n, c);
    n.push_back(XrmStringToQuark(child));
    // The real class is unknown until this lookup has told how to create the child. Entries
    // therefore have to reach it by name or wildcard: *work.wcClassName matches,
    // *XmForm.wcClassName does not match a child named work.
    c.push_back(XrmStringToQuark("Wc"));
    n.push_back(XrmStringToQuark(res));
    c.push_back(XrmStringToQuark(capitalised(res).c_str()));
    n.push_back(NULLQUARK);
    c.push_back(NULLQUARK);
    XrmRepresentation type;
    XrmValue value;
    if (XrmQGetResource(databaseOf(parent), n.data(), c.data(), &type, &value) && value.addr) return value.addr;
    return nullptr;
}

// Text that is neither a yes nor a no word counts as unset, so a misspelt wcManaged still leaves
// the child managed.
bool isTrue(const char *v, bool dflt) {
    if (!v) return dflt;
    std::string s = trim(v);
    for (auto &ch : s) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    if (s == "true" || s == "on" || s == "yes" || s == "1") return true;
    if (s == "false" || s == "off" || s == "no" || s == "0") return false;
    return dflt;
}

// Blanks and commas separate alike and empty names are dropped, so "menuBar, work" gives two
// names. A null list, from a widget without the resource, gives none.
std::vector<std::string> splitNames(const char *list) {
    std::vector<std::string> out;
    if (!list) return out;
    std::string cur;
    for (const char *p = list;; ++p) {
        if (*p == 0 || isspace(static_cast<unsigned char>(*p)) || *p == ',') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            if (*p == 0) break;
        } else {
            cur += *p;
        }
    }
    return out;
}

// Looks up all names before running the first callback, so an unknown name means that none of the
// list runs. A missing resource counts as success.
bool runCreationCallbacks(Widget w, const char *resource = "wcCallback") {
    const char *text = ownResource(w, resource);
    if (!text) return true;
    std::vector<WcCallbackEntry> entries;
    if (!WcParseCallbackList(text, entries)) {
        fail("Wc: bad creation callback list \"%s\" of %s\n", text, XtName(w));
        return false;
    }
    for (const auto &e : entries) {
        auto it = callbacks().find(e.name);
        if (it == callbacks().end()) {
            fail("Wc: unknown callback \"%s\" on widget %s\n", e.name.c_str(), XtName(w));
            return false;
        }
    }
    for (const auto &e : entries) {
        const CallbackReg &reg = callbacks()[e.name];
        std::string args = e.args;  // the callback may run more creation; keep our copy
        // The argument string lives only for this call, unlike the copies made by
        // cvtStringToCallback; a callback that wants to keep it has to copy it.
        reg.proc(w, e.hasArgs ? static_cast<XtPointer>(args.data()) : reg.closure, nullptr);
        // The callback may have set resources or created widgets and so hit a conversion error.
        if (gFailed) return false;
    }
    return true;
}

// Declared early because createOne and createList call each other.
bool createList(Widget parent, const char *listRes, bool popups);

// Builds one widget and, through createList, the tree below it. A constructor takes precedence
// over a class, and wcClass over wcClassName. The order is fixed: creation, wcCallback, children,
// popups, wcAfterChildren; a null return at any step stops the callers too.
Widget createOne(Widget parent, const std::string &name) {
    const char *ctorName = childResource(parent, name.c_str(), "wcConstructor");
    const char *clsName = childResource(parent, name.c_str(), "wcClass");
    const char *clsName2 = childResource(parent, name.c_str(), "wcClassName");
    Widget w = nullptr;
    if (ctorName) {
        std::string n = trim(ctorName);
        auto it = constructors().find(n);
        if (it == constructors().end()) {
            fail("Wc: unknown constructor \"%s\" for widget %s\n", n.c_str(), name.c_str());
            return nullptr;
        }
        w = it->second(parent, const_cast<String>(name.c_str()), nullptr, 0);
    } else if (clsName || clsName2) {
        std::string n = trim(clsName ? clsName : clsName2);
        auto it = classes().find(n);
        if (it == classes().end()) {
            fail("Wc: unknown class \"%s\" for widget %s\n", n.c_str(), name.c_str());
            return nullptr;
        }
        WidgetClass wc = it->second;
        // Shells have to be made as popup children. With no widget yet to test, the superclass
        // chain of the class is searched for the shell class.
        bool isShell = false;
        for (WidgetClass k = wc; k; k = k->core_class.superclass)
            if (k == shellWidgetClass) isShell = true;
        if (isShell)
            w = XtCreatePopupShell(name.c_str(), wc, parent, nullptr, 0);
        else
            w = XtCreateWidget(name.c_str(), wc, parent, nullptr, 0);
    } else {
        fail("Wc: no class or constructor for widget %s%s\n", name.c_str());
        return nullptr;
    }
    if (!w) {
        fail("Wc: creation of widget %s failed%s\n", name.c_str());
        return nullptr;
    }
    // The widget may exist and still be refused: a bad callback list among its own resources sets
    // the flag while Xt creates it.
    if (gFailed) {
        fprintf(stderr, "Wc: creation stopped at widget %s\n", name.c_str());
        return nullptr;
    }
    if (gTrace) printf("Wc: %s (%s)\n", XtName(w), XtClass(w)->core_class.class_name);
    // From here on lookups use the path of the widget that was returned. A dialog function such as
    // XmCreateMessageDialog puts a shell between parent and widget, and that shell is then part of
    // the path.
    if (!runCreationCallbacks(w)) return nullptr;
    if (!createList(w, "wcChildren", false)) return nullptr;
    if (!createList(w, "wcPopups", true)) return nullptr;
    if (!runCreationCallbacks(w, "wcAfterChildren")) return nullptr;
    return w;
}

// Managing waits until the whole list is built, so a child that fails means this function manages
// none of its siblings.
bool createList(Widget parent, const char *listRes, bool popups) {
    std::vector<Widget> toManage;
    for (const auto &child : splitNames(ownResource(parent, listRes))) {
        Widget w = createOne(parent, child);
        if (!w) return false;
        // The rectangle test lets gadgets through, which are managed like widgets, but keeps out
        // plain objects. Shells are popped up, not managed.
        if (!popups && XtIsRectObj(w) && !XtIsShell(w) && isTrue(ownResource(w, "wcManaged"), true))
            toManage.push_back(w);
    }
    for (Widget w : toManage) XtManageChild(w);
    return true;
}

// Returns the first readable candidate, or an empty string. A name that starts with a slash is
// tried only as it stands.
std::string findResourceFile(const std::string &name) {
    std::vector<std::string> tries{name};
    if (name.find('/') != 0) {
        tries.push_back("../common/" + name);
        if (const char *d = getenv("XAPPLRESDIR")) tries.push_back(std::string(d) + "/" + name);
    }
    for (const auto &t : tries)
        if (access(t.c_str(), R_OK) == 0) return t;
    return {};
}

}  // namespace

// The leading * lets the values match whatever the application is called. Options with
// XrmoptionSepArg take the next word as value; the others store "on", which isTrue accepts.
XrmOptionDescRec WcOptions[] = {
    {const_cast<char *>("-ResFile"), const_cast<char *>("*wclInitResFile"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-rf"), const_cast<char *>("*wclInitResFile"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-trrf"), const_cast<char *>("*wclTraceResFiles"), XrmoptionNoArg, const_cast<char *>("on")},
    {const_cast<char *>("-Trace"), const_cast<char *>("*wcTrace"), XrmoptionNoArg, const_cast<char *>("on")},
    {const_cast<char *>("-tr"), const_cast<char *>("*wcTrace"), XrmoptionNoArg, const_cast<char *>("on")},
    {const_cast<char *>("-trtd"), const_cast<char *>("*wclTraceTemplateDef"), XrmoptionNoArg, const_cast<char *>("on")},
    {const_cast<char *>("-trtx"), const_cast<char *>("*wcTraceTemplate"), XrmoptionNoArg, const_cast<char *>("on")},
    {const_cast<char *>("-Warnings"), const_cast<char *>("*wclVerboseWarnings"), XrmoptionNoArg, const_cast<char *>("on")},
};
const Cardinal WcNumOptions = sizeof(WcOptions) / sizeof(WcOptions[0]);

// For example, /usr/bin/quillo gives Quillo and xterm gives XTerm.
char *WcAppClass(int argc, char **argv) {
    const char *name = (argc > 0 && argv && argv[0]) ? argv[0] : "Wc";
    if (const char *slash = strrchr(name, '/')) name = slash + 1;
    char *cls = XtNewString(name);
    if (cls[0] == 'x' || cls[0] == 'X') {
        cls[0] = 'X';
        if (cls[1]) cls[1] = static_cast<char>(toupper(static_cast<unsigned char>(cls[1])));
    } else {
        cls[0] = static_cast<char>(toupper(static_cast<unsigned char>(cls[0])));
    }
    return cls;
}

// Registering a name again replaces the earlier entry, but callback lists already converted keep
// the procedure they copied.
void WcRegisterCallback(XtAppContext app, const char *name, XtCallbackProc proc, XtPointer closure) {
    ensureConverter(app);
    callbacks()[name] = CallbackReg{proc, closure};
}

void WcRegisterConstructor(XtAppContext app, const char *name, WcConstructorProc proc) {
    ensureConverter(app);
    constructors()[name] = proc;
}

void WcRegisterClassPtr(XtAppContext app, const char *name, WidgetClass cls) {
    ensureConverter(app);
    classes()[name] = cls;
}

// For an unknown name the result is null and *closure is left as it was.
XtCallbackProc WcFindCallback(const char *name, XtPointer *closure) {
    auto it = callbacks().find(name ? name : "");
    if (it == callbacks().end()) return nullptr;
    if (closure) *closure = it->second.closure;
    return it->second.proc;
}

bool WcHasCallback(const char *name) { return callbacks().count(name) != 0; }
bool WcHasConstructor(const char *name) { return constructors().count(name) != 0; }
bool WcHasClass(const char *name) { return classes().count(name) != 0; }
std::vector<std::string> WcCallbackNames() {
    std::vector<std::string> out;
    for (const auto &kv : callbacks()) out.push_back(kv.first);
    return out;
}
const std::string &WcLoadedResourceFile() { return gLoadedFile; }

// Splits on blanks and commas outside parentheses: "a, b( f(x) )" gives a without arguments and b
// with "f(x)". On a false return, out can hold the entries read before the error.
bool WcParseCallbackList(const std::string &text, std::vector<WcCallbackEntry> &out) {
    out.clear();
    size_t i = 0, n = text.size();
    while (i < n) {
        while (i < n && (isspace(static_cast<unsigned char>(text[i])) || text[i] == ',')) ++i;
        if (i >= n) break;
        WcCallbackEntry e;
        while (i < n && text[i] != '(' && text[i] != ',' && !isspace(static_cast<unsigned char>(text[i])))
            e.name += text[i++];
        // Looks past blanks for a parenthesis, so "cb (3)" is one entry. If there is none, i stays
        // behind the name and the next round skips the blanks.
        size_t j = i;
        while (j < n && isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j < n && text[j] == '(') {
            int depth = 1;
            size_t k = j + 1;
            std::string args;
            // Depth counts nested parentheses, so only the one matching the first ends the
            // arguments; the inner ones stay in the text.
            while (k < n && depth > 0) {
                if (text[k] == '(') ++depth;
                if (text[k] == ')' && --depth == 0) break;
                args += text[k++];
            }
            if (depth != 0) return false;
            e.args = trim(args);
            // "cb()" and "cb( )" count as having no arguments and so get the registered closure.
            e.hasArgs = !e.args.empty();
            i = k + 1;
        }
        // Reached by text such as "(3)", which has arguments but no name.
        if (e.name.empty()) return false;
        out.push_back(e);
    }
    return true;
}

int WcWidgetCreation(Widget root) {
    gFailed = false;
    ensureConverter(XtWidgetToApplicationContext(root));
    gTrace = isTrue(ownResource(root, "wcTrace"), false);
    const char *init = ownResource(root, "wclInitResFile");
    if (init && *init) {
        std::string path = findResourceFile(trim(init));
        if (path.empty()) {
            fprintf(stderr, "Wc: cannot find the resource file \"%s\"\n", init);
            return 1;
        }
        XrmDatabase db = databaseOf(root);
        // With False, an entry already in the database wins over the same entry in the file,
        // wherever it came from.
        if (!XrmCombineFileDatabase(path.c_str(), &db, False)) {
            fprintf(stderr, "Wc: cannot read the resource file \"%s\"\n", path.c_str());
            return 1;
        }
        gLoadedFile = path;
        if (isTrue(ownResource(root, "wclTraceResFiles"), false)) printf("Wc: loaded %s\n", path.c_str());
        // Read again because the file just loaded may itself set wcTrace.
        gTrace = isTrue(ownResource(root, "wcTrace"), false);
    }
    if (!runCreationCallbacks(root)) return 1;
    if (!createList(root, "wcChildren", false)) return 1;
    if (!createList(root, "wcPopups", true)) return 1;
    // Managing the last widgets can still run code that sets the flag, so it is checked once more.
    return gFailed ? 1 : 0;
}

// Special forms are tried first: "this", "^" for the parent, "~" for the nearest shell, then a
// leading * or dot. Null means that nothing matched.
Widget WcFullNameToWidget(Widget ref, const char *name) {
    if (!ref || !name) return nullptr;
    std::string n = trim(name);
    Widget top = ref;
    while (XtParent(top)) top = XtParent(top);
    if (n.empty() || n == "this") return ref;
    // "this.a.b" becomes "a.b", while "this*b" keeps its star and becomes "*b".
    if (n.rfind("this", 0) == 0 && (n[4] == '.' || n[4] == '*')) return XtNameToWidget(ref, n.c_str() + 4 + (n[4] == '.'));
    if (n[0] == '^') {
        // Each level strips one "^" and a dot after it, so "^^.form" climbs twice and then looks
        // for "form". A lone "^" passes on "this" and so gives the parent itself.
        Widget p = XtParent(ref);
        return p ? WcFullNameToWidget(p, n.size() > 1 ? n.c_str() + 1 + (n[1] == '.') : "this") : nullptr;
    }
    if (n[0] == '~') {
        // The search starts at ref, so a shell finds itself.
        Widget s = ref;
        while (s && !XtIsShell(s)) s = XtParent(s);
        return s ? WcFullNameToWidget(s, n.size() > 1 ? n.c_str() + 1 + (n[1] == '.') : "this") : nullptr;
    }
    if (n[0] == '*' || n[0] == '.') {
        if (Widget w = XtNameToWidget(top, n.c_str())) return w;
        return XtNameToWidget(ref, n.c_str());
    }
    // A plain name is first taken as a path below ref, then searched for from the top, so it can
    // end at a widget in another branch.
    if (Widget w = XtNameToWidget(ref, n.c_str())) return w;
    std::string star = "*" + n;
    return XtNameToWidget(top, star.c_str());
}

// "*ok.labelString: Save as" splits into the path "*ok", the resource "labelString" and the value
// "Save as". "*sensitive: False" has an empty path and so applies to w.
void WcSetValue(Widget w, const char *setting) {
    if (!w || !setting) return;
    std::string s = setting;
    // Only the first colon separates, so the value may contain more of them.
    size_t colon = s.find(':');
    if (colon == std::string::npos) {
        fprintf(stderr, "Wc: no ':' in \"%s\"\n", setting);
        return;
    }
    std::string left = trim(s.substr(0, colon));
    std::string value = s.substr(colon + 1);
    // Only leading blanks and tabs are dropped; trailing ones stay part of the value.
    size_t b = 0;
    while (b < value.size() && (value[b] == ' ' || value[b] == '\t')) ++b;
    value = value.substr(b);
    size_t cut = left.find_last_of(".*");
    std::string res = cut == std::string::npos ? left : left.substr(cut + 1);
    std::string path = cut == std::string::npos ? "" : left.substr(0, cut);
    Widget target = path.empty() ? w : WcFullNameToWidget(w, path.c_str());
    if (!target) {
        fprintf(stderr, "Wc: no widget \"%s\" for \"%s\"\n", path.c_str(), setting);
        return;
    }
    // XtVaTypedArg makes Xt convert the text to the resource's own type; the size includes the
    // closing zero. A callback resource goes through cvtStringToCallback, so an unknown name here
    // sets gFailed.
    XtVaSetValues(target, XtVaTypedArg, res.c_str(), XtRString, value.c_str(),
                  static_cast<int>(value.size() + 1), nullptr);
}
