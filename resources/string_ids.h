#ifndef RESOURCES_STRING_IDS_H_
#define RESOURCES_STRING_IDS_H_

namespace talvo {

// The user-visible strings of resources/strings/*.json, by id. A new string
// is added to every string file and named here.
enum StringId : int {
  kStringInstallerTitle = 37000,
  kStringOk = 37001,
  kStringCancel = 37002,
  kStringYes = 37003,
  kStringNo = 37004,
  kStringTermsNotice = 37005,  // $1: the accept button's text.
  kStringOptions = 37006,
  kStringAcceptAndInstall = 37007,
  kStringAcceptAndUpgrade = 37008,
  kStringBack = 37009,
  kStringLanguage = 37010,
  kStringInstallFor = 37011,
  kStringInstallPath = 37012,
  kStringChangePath = 37013,
  kStringInvalidPath = 37014,
  kStringMakeDefault = 37015,
  kStringImportData = 37016,
  kStringShareUsage = 37017,
  kStringTagline = 37018,
  kStringThanks = 37019,
  kStringStageDownloading = 37020,
  kStringStageExtracting = 37021,
  kStringStageInstalling = 37022,
  kStringStageUninstalling = 37023,
  kStringSearchEngine = 37024,
  kStringBrowseForFolder = 37025,
  kStringAllUsers = 37026,
  kStringCurrentUser = 37027,
  kStringStandAlone = 37028,
  kStringUninstallQuestion = 37029,
  kStringDeleteUserData = 37030,
  kStringUninstall = 37031,
  kStringQuitQuestion = 37032,
  kStringAllUsersTitle = 37033,
  kStringAllUsersTip = 37034,
  kStringCurrentUserTitle = 37035,
  kStringCurrentUserTip = 37036,
  kStringStandAloneTitle = 37037,
  kStringStandAloneTip = 37038,
  kStringInstallFailed = 37039,
  kStringUninstallFailed = 37040,
  kStringTryAgain = 37041,
  kStringFullInstaller = 37042,
  kStringCurrentUserOnly = 37043,
  kStringLanguageName = 37044,
  kStringUpdateTaskDescription = 37045,
  kStringDownloadFailed = 37046,
  kStringPackageCorrupted = 37047,
  kStringInstallError = 37048,
  kStringUninstallError = 37049,
  kStringFolderBusy = 37050,
  kStringLocationRefused = 37051,
  kStringFolderNotCreated = 37052,  // $1: the folder.
  kStringNoPrivileges = 37053,
  kStringNoElevation = 37054,
  kStringCopyFailed = 37055,  // $1: the file.
  kStringUninstallBlocked = 37056,
  kStringNeedsSse2 = 37057,
  kStringProxySignIn = 37058,   // $1: the proxy.
  kStringProxyMessage = 37059,  // $1: the proxy's realm.
  kStringLogLocation = 37060,   // $1: the log file.
  kStringAlreadyRunning = 37061,
  // $1 received, $2 total, $3 the unit (kStringKilobytes, kStringMegabytes
  // or kStringGigabytes), $4 the time left (kStringSecondsLeft and on).
  kStringDownloadFigures = 37062,
  kStringDownloadFiguresTimeLeft = 37063,
  kStringMegabytes = 37064,
  kStringGigabytes = 37065,
  kStringDecimalSeparator = 37066,
  kStringSecondsLeft = 37067,  // $1: a number of seconds.
  kStringMinutesLeft = 37068,  // $1: a number of minutes.
  kStringHoursLeft = 37069,    // $1: a number of hours.
  // The cause line under an error box's headline.
  kStringCauseUnreachable = 37070,
  kStringCauseCertificate = 37071,
  kStringCauseProxySignIn = 37072,
  kStringCauseServerError = 37073,  // $1: the HTTP status.
  kStringCauseBrokeOff = 37074,
  kStringCauseNotSaved = 37075,
  kStringCauseChecksum = 37076,
  kStringCauseWrongSigner = 37077,
  kStringCauseInstallerFailed = 37078,  // $1: the exit code.
  kStringCauseInstallerNotStarted = 37079,
  kStringCauseUnreadableAnswer = 37080,
  kStringCauseNoPackage = 37081,
  kStringInstallationCancelled = 37082,
  kStringInstalled = 37083,
  // The text console's own lines.
  kStringUnattendedCurrentUser = 37084,
  kStringUnattendedAllUsers = 37085,
  kStringUnattendedCurrentUserDefault = 37086,
  kStringUnattendedAllUsersDefault = 37087,
  kStringConsoleNoDisplay = 37088,
  kStringConsoleTerms = 37089,
  kStringConsolePrompt = 37090,
  kStringConsoleChecking = 37091,
  kStringConsoleDownloading = 37092,  // $1: the version.
  kStringConsoleRetrying = 37093,
  kStringKilobytes = 37094,
  kStringDownloadedOnly = 37095,
  kStringConsoleDisplayUnopenable = 37096,
  kStringWindowNotOpened = 37097,
  kStringConsoleNoToolkit = 37098,
  kStringStageConnecting = 37099,
  kStringStageRetrying = 37100,  // $1: whole seconds until the next attempt.
  kStringDownloadProgressName = 37101,  // The progress bar's accessible name.
  // $1 the space still needed, $2 the space free (amounts with their
  // unit), $3 the folder.
  kStringCauseDiskFull = 37102,
  kStringCauseDiskFullPartKept = 37103,
  // $1: the computer's date.
  kStringCauseCertificateExpired = 37104,
  kStringCauseCertificateNotYetValid = 37105,
  kStringCauseCertificateOtherHost = 37106,
  kStringFirst = kStringInstallerTitle,
  kStringLast = kStringCauseCertificateOtherHost,
};

}  // namespace talvo

#endif  // RESOURCES_STRING_IDS_H_
