/*
 * Opens the store file by itself through SQLite, without a SaveContext, and walks the model's
 * entities, turning each table row into one JSON object on its own line. Tables are chosen by the
 * model, but columns come from the file, so a column the model doesn't know is still printed.
 * Output is appended to the caller's string as rows are read, so after a failure it may hold the
 * rows read before it.
 */
#include "interface/shell/save/SaveDump.h"

#include <cstdio>
#include <sqlite3.h>
#include <sys/stat.h>

#include "interface/shell/save/SaveContext.h"
#include "interface/shell/save/SaveDataManager.h"

namespace Vyx::Shell::Save {

namespace {

void jsonText(std::string& out, const char* s, size_t n)
{
    out += '"';
    for (size_t i = 0; i < n; ++i)
    {
        // Unsigned, so that bytes above 0x7f don't turn negative and pass the control-character
        // test below.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\')
            out += '\\', out += char(c);
        else if (c < 0x20)
        {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        }
        else
            out += char(c);
    }
    out += '"';
}

} // namespace

bool dumpStore(const std::string& dir, std::string& out, std::string& error)
{
    const std::string path = dir + "/Documents/" + kStoreName;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    {
        error = path + ": no store file";
        return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    {
        error = path + ": " + sqlite3_errmsg(db);
        // SQLite can hand back a handle even when the open fails, and it holds the message read
        // above, so it is closed only afterwards.
        sqlite3_close(db);
        return false;
    }
    bool ok = true;
    for (const Entity& e : entities())
    {
        sqlite3_stmt* s = nullptr;
        const std::string sql = "SELECT * FROM " + quoted(e.name) + " ORDER BY Z_PK";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        {
            const std::string why = sqlite3_errmsg(db);
            sqlite3_finalize(s);
            // A table the file lacks counts as an entity without rows; other prepare errors end
            // the dump.
            if (why.find("no such table") != std::string::npos)
                continue;
            error = path + ": " + why;
            ok = false;
            break;
        }
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        {
            out += "{\"entity\":\"" + std::string(e.name) + "\"";
            for (int i = 0; i < sqlite3_column_count(s); ++i)
            {
                const std::string column = sqlite3_column_name(s, i);
                out += ",";
                // The lengths 3 and 5 are those of "key" and "owner" and must change with them.
                jsonText(out, column == "Z_PK" ? "key" : column == "Z_OWNER" ? "owner" : column.c_str(),
                         column == "Z_PK" ? 3 : column == "Z_OWNER" ? 5 : column.size());
                out += ":";
                switch (sqlite3_column_type(s, i))
                {
                case SQLITE_INTEGER: out += std::to_string(sqlite3_column_int64(s, i)); break;
                case SQLITE_FLOAT:
                {
                    char number[40];
                    // Nine significant digits: 0.5 prints as 0.5, while 0.123456789012 is
                    // shortened to 0.123456789.
                    snprintf(number, sizeof number, "%.9g", sqlite3_column_double(s, i));
                    out += number;
                    break;
                }
                case SQLITE_TEXT:
                    jsonText(out, reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                             size_t(sqlite3_column_bytes(s, i)));
                    break;
                case SQLITE_BLOB:
                {
                    const auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(s, i));
                    out += '"';
                    for (int k = 0; k < sqlite3_column_bytes(s, i); ++k)
                    {
                        char hex[3];
                        snprintf(hex, sizeof hex, "%02x", b[k]);
                        out += hex;
                    }
                    out += '"';
                    break;
                }
                default: out += "null";
                }
            }
            out += "}\n";
        }
        sqlite3_finalize(s);
        // The loop also ends on an error, so only SQLITE_DONE proves that the table was read to
        // its end.
        if (rc != SQLITE_DONE)
        {
            error = path + ": " + sqlite3_errmsg(db);
            ok = false;
            break;
        }
    }
    sqlite3_close(db);
    return ok;
}

} // namespace Vyx::Shell::Save
