// The stand-ins for the network's utilities and the workstation commands.
// Each takes its command line as DOS gives it and returns the exit code.
#pragma once

namespace qb::programs {

int attach(int argc, char** argv);  // ATTACH [SERVER[/USER]]
int login(int argc, char** argv);   // LOGIN [SERVER/]USER
int logout(int argc, char** argv);  // LOGOUT [SERVER]
int map(int argc, char** argv);     // MAP [D:=SERVER\VOL:PATH | DEL D:]
int wsinfo(int argc, char** argv);  // this workstation's connections and drives
int flag(int argc, char** argv);    // FLAG FILES [N|RO|RW|S|H|SY|A ...]
int ncopy(int argc, char** argv);   // NCOPY FROM TO
int qbnet(int argc, char** argv);
int command(int argc, char** argv);  // COMMAND [/C] LINE: the interpreter COMSPEC names
int delay(int argc, char** argv);    // DELAY SECONDS: exit code 1 when a key ends the wait
int faxlink(int argc, char** argv);  // FAXLINK [/RUN:n]: the fax gateway, until DOWN
// MHSUSER -Xnn ...: 0 when done, 1 for a bad command line, 2 when the table fails.
int mhsuser(int argc, char** argv);

}  // namespace qb::programs
