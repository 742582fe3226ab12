/*
 * Builds HTTP replies as plain strings, so that a test can bend one part of a reply and leave the
 * rest well formed. The builders paste their arguments in unescaped and unchecked: a wrong tag, a
 * stray CR LF or a second status goes into the text just as given. seeds combines them into named
 * inputs, each led by the byte that picks its reader. The reply tests call the builders directly
 * and also compare the seeds with stored files, so a change to a builder's text changes both.
 */
#pragma once
// UPnP test support: reply texts as a gateway at 127.0.0.1:5000 would send them, and the
// cases of the reply readers' seed corpus.
#include <string>
#include <vector>

namespace upnptest {

inline const char* const kGateway = "127.0.0.1";

// The extra header lines go ahead of LOCATION, which lets a test place a misleading URL first.
// Each line passed in before must end with its own CR LF, or it would run into the ST header.
inline std::string searchAnswer(const std::string& location, const std::string& before = {})
{
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\n" + before +
           "ST: urn:schemas-upnp-org:service:WANIPConnection:1\r\nLOCATION: " + location + "\r\n\r\n";
}

// base is markup, not a URL: pass it through urlBase, give another tag to test tag matching, or
// leave it empty for a description without a base. status takes no closing CR LF, but may hold
// further header lines, as in "HTTP/1.1 404 Not Found\r\nX: 200 OK".
inline std::string description(const std::string& base, const std::string& control,
                               const std::string& status = "HTTP/1.1 200 OK",
                               const std::string& service = "WANIPConnection:1")
{
    return status + "\r\nContent-Type: text/xml\r\n\r\n<?xml version=\"1.0\"?><root>" + base +
           "<device><serviceList><service><serviceType>urn:schemas-upnp-org:service:" + service +
           "</serviceType><controlURL>" + control + "</controlURL></service></serviceList></device></root>";
}

inline std::string urlBase(const std::string& value)
{
    return "<URLBase>" + value + "</URLBase>";
}

// inner is pasted in as markup, so a comment holding "200 OK" can sit in the body of a reply whose
// status is 500.
inline std::string soapReply(const std::string& inner, const std::string& status = "HTTP/1.1 200 OK")
{
    return status + "\r\nContent-Type: text/xml\r\n\r\n<s:Envelope><s:Body><u:R>" + inner +
           "</u:R></s:Body></s:Envelope>";
}

// Which reader a fuzz input goes to: its first byte.
enum Reader : char
{
    // These values must stay equal to the letters the fuzz target switches on; an input with
    // another first byte reaches no reader.
    kSearch = 'S',
    kDescription = 'D',
    kExternal = 'E',
    kOwner = 'O',
};

struct Seed
{
    // Doubles as the file name in the corpus directory, so it must be unique: of two seeds sharing
    // a name, the later would overwrite the earlier when written.
    std::string name;
    std::string bytes; // the reader byte, then the text
};

// The stored corpus must match these bytes exactly, so after a change here or in a builder the
// files have to be written again.
inline std::vector<Seed> seeds()
{
    // Has no closing slash; the entries add their own, as in ok + "/d.xml".
    const std::string ok = "http://127.0.0.1:5000";
    // The long search path is a slash and 63 letters, 64 bytes in all, one more than the longest
    // path that reads.
    return {
        {"search", std::string(1, kSearch) + searchAnswer(ok + "/rootDesc.xml")},
        {"search_no_port", std::string(1, kSearch) + searchAnswer("http://127.0.0.1/d.xml")},
        {"search_foreign", std::string(1, kSearch) + searchAnswer("http://198.51.100.99:5000/rootDesc.xml")},
        {"search_decoy", std::string(1, kSearch) + searchAnswer(ok + "/d.xml", "X-NOTE: http://198.51.100.99/x\r\n")},
        {"search_long_path", std::string(1, kSearch) + searchAnswer(ok + "/" + std::string(63, 'd'))},
        {"search_tab_path", std::string(1, kSearch) + searchAnswer(ok + "/a\tb")},
        {"search_bad_status", std::string(1, kSearch) + "HTTP/1.1 404 Not Found\r\nLOCATION: " + ok + "/d.xml\r\n\r\n"},
        {"description", std::string(1, kDescription) + description(urlBase(ok + "/"), "/ctl/IPConn")},
        {"description_ppp", std::string(1, kDescription) + description(urlBase(ok + "/"), "/ctl/PPP", "HTTP/1.1 200 OK",
                                                                         "WANPPPConnection:1")},
        {"description_absolute_control",
         std::string(1, kDescription) + description(urlBase(ok), ok + "/ctl/IPConn")},
        {"description_foreign_base",
         std::string(1, kDescription) + description(urlBase("http://198.51.100.99:5000/"), "/ctl")},
        {"description_foreign_control",
         std::string(1, kDescription) + description(urlBase(ok + "/"), "http://198.51.100.99/ctl")},
        {"description_crlf_control",
         std::string(1, kDescription) + description(urlBase(ok + "/"), "/ctl\r\nHost: x")},
        {"description_prefixed_tag",
         std::string(1, kDescription) + description("<URLBaseX>" + ok + "/</URLBaseX>", "/ctl")},
        {"description_bad_status",
         std::string(1, kDescription) + description(urlBase(ok + "/"), "/ctl", "HTTP/1.1 404 Not Found 200 OK")},
        {"external", std::string(1, kExternal) + soapReply("<NewExternalIPAddress>203.0.113.1</NewExternalIPAddress>")},
        {"external_bad_status",
         std::string(1, kExternal) +
             soapReply("<!-- 200 OK --><NewExternalIPAddress>203.0.113.1</NewExternalIPAddress>",
                       "HTTP/1.1 500 Internal Server Error")},
        {"external_prefixed_tag",
         std::string(1, kExternal) + soapReply("<NewExternalIPAddressX>203.0.113.1</NewExternalIPAddressX>")},
        {"owner", std::string(1, kOwner) + soapReply("<NewInternalClient>192.0.2.77</NewInternalClient>")},
        {"owner_none", std::string(1, kOwner) + soapReply("<errorCode>714</errorCode>", "HTTP/1.1 500 Internal Server Error")},
        {"owner_long", std::string(1, kOwner) + soapReply("<NewInternalClient>192.000.002.077:123456</NewInternalClient>")},
    };
}

} // namespace upnptest
