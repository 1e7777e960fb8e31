// QFSETUP: installs the fax add-on from the Quillbay program directory it
// is started in: the FACSYS gateway with MHS or the Service Manager, TWAIT,
// FAXLINK.INI, the fax lines of QBSERVIC.BAT and the XL key of SYS.QBC.
#pragma once

namespace qb::install {

// Exit code 0 on every path; it reports through its console texts.
int qfsetup(int argc, char** argv);

}  // namespace qb::install
