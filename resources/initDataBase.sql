-- Base tables of a new client database. CreateDb runs this file once, as one
-- execution after "USE <database>;", when the database does not exist yet; the
-- upgrade that runs at every start adds every newer table, column and index.
-- Values are written as quoted text by the client, so numbers and dates here
-- accept the text forms it stores. Text is utf8mb4: every character a name can
-- hold, emoji and rare CJK characters included.

CREATE TABLE `ACM_SYS_USER` (
  `USER_ID` varchar(50) NOT NULL COMMENT 'login name',
  `USER_PWD` varchar(128) NULL DEFAULT '' COMMENT 'password hash',
  `MANAGE_AREA` varchar(500) NULL DEFAULT '' COMMENT 'managed area',
  `MANAGE_DEPT` varchar(500) NULL DEFAULT '' COMMENT 'managed department',
  `USER_TYPE` int NULL DEFAULT 0 COMMENT 'account type: 0 manager, other operator',
  `USER_LOGINTIME` varchar(20) NULL DEFAULT '' COMMENT 'last login, yyyy-MM-dd hh:mm:ss',
  `USER_LOGINIP` varchar(50) NULL DEFAULT '' COMMENT 'last login address',
  `USER_MEMO` varchar(255) NULL DEFAULT '' COMMENT 'remark',
  PRIMARY KEY (`USER_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The first operator account. Its password is empty until the operator sets
-- one; the upgrade stores it as a hash like every other.
INSERT INTO `ACM_SYS_USER` (`USER_ID`, `USER_PWD`, `MANAGE_AREA`, `MANAGE_DEPT`, `USER_TYPE`, `USER_LOGINTIME`, `USER_LOGINIP`, `USER_MEMO`)
VALUES ('admin', '', '', '', 0, '', '', '');

CREATE TABLE `ACM_DEPT` (
  `DEPT_ID` varchar(50) NOT NULL DEFAULT '' COMMENT 'own id, last 17 characters of FATHER_DEPT_ID',
  `DEPT_NAME` varchar(2000) NULL DEFAULT '' COMMENT 'id path, as FATHER_DEPT_ID',
  `FATHER_DEPT_ID` varchar(2000) NULL DEFAULT '' COMMENT 'id path from the root',
  `FULL_NAME` varchar(2000) NULL DEFAULT '' COMMENT 'names from the root joined by backslashes',
  `DEPT_MEMO` varchar(255) NULL DEFAULT '' COMMENT 'remark',
  KEY `IX_DEPT_ID` (`DEPT_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `ACM_AREAR` (
  `AREAR_ID` varchar(50) NOT NULL DEFAULT '' COMMENT 'own id, last 17 characters of FATHER_AREAR_ID',
  `AREAR_TID` varchar(2000) NULL DEFAULT '' COMMENT 'id path, as FATHER_AREAR_ID',
  `FATHER_AREAR_ID` varchar(2000) NULL DEFAULT '' COMMENT 'id path from the root',
  `FULL_NAME` varchar(2000) NULL DEFAULT '' COMMENT 'names from the root joined by backslashes',
  `AREAR_MEMO` varchar(255) NULL DEFAULT '' COMMENT 'remark',
  KEY `IX_AREAR_ID` (`AREAR_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `ACM_owner` (
  `OWNER_CODE` varchar(50) NOT NULL COMMENT 'person number',
  `OWNER_Name` varchar(100) NULL DEFAULT '' COMMENT 'name',
  `OWNER_SEX` varchar(10) NULL DEFAULT '' COMMENT 'sex',
  `OWNER_TEL` varchar(50) NULL DEFAULT '' COMMENT 'telephone',
  `OWNER_EMAIL` varchar(100) NULL DEFAULT '' COMMENT 'e-mail',
  `OWNER_BIRTHDAY` date NULL DEFAULT NULL COMMENT 'birthday',
  `OWNER_ADDRESS` varchar(255) NULL DEFAULT '' COMMENT 'address',
  `OWNER_PIC` varchar(255) NULL DEFAULT '' COMMENT 'picture',
  `DEPT_ID` varchar(2000) NULL DEFAULT '' COMMENT 'department id',
  `DEPT_FULL_NAME` varchar(2000) NULL DEFAULT '' COMMENT 'full department name',
  `ENGLISH_NAME` varchar(100) NULL DEFAULT '' COMMENT 'English name',
  `NATION` varchar(50) NULL DEFAULT '' COMMENT 'nation',
  `NATIVE_PLACE` varchar(100) NULL DEFAULT '' COMMENT 'native place',
  `CERTIFICATE_TYPE` varchar(50) NULL DEFAULT '' COMMENT 'certificate type',
  `IDENTITY_CARD` varchar(50) NULL DEFAULT '' COMMENT 'identity card number',
  `SOCIAL_SAFE_ID` varchar(50) NULL DEFAULT '' COMMENT 'social security number',
  `COMPANY` varchar(100) NULL DEFAULT '' COMMENT 'company',
  `POSITION` varchar(100) NULL DEFAULT '' COMMENT 'position',
  `POLITY_DEGREE` varchar(50) NULL DEFAULT '' COMMENT 'political status',
  `EDUCATIONAL` varchar(50) NULL DEFAULT '' COMMENT 'education',
  `MARRIAGESTATUS` varchar(20) NULL DEFAULT '' COMMENT 'marital status',
  `OWNER_LEVEL` varchar(50) NULL DEFAULT '' COMMENT 'level',
  `TYPE` varchar(50) NULL DEFAULT '' COMMENT 'type',
  `CARD_NUMBER` varchar(50) NULL DEFAULT '' COMMENT 'card number',
  `CARD_TYPE` varchar(4) NULL DEFAULT NULL COMMENT 'card type',
  `USE_NUMBER` int NULL DEFAULT 0 COMMENT 'number of uses',
  `START_DATE` date NULL DEFAULT NULL COMMENT 'start of card validity',
  `END_DATE` date NULL DEFAULT NULL COMMENT 'end of card validity',
  `JOB_DATE` date NULL DEFAULT NULL COMMENT 'employment date',
  `LEAVE_OFFICE_DATE` date NULL DEFAULT NULL COMMENT 'leaving date',
  `PASSWORD` varchar(50) NULL DEFAULT '' COMMENT 'card password',
  `PANIC_CODE` varchar(50) NULL DEFAULT '' COMMENT 'panic code',
  `ORVOSTATUS` varchar(10) NULL DEFAULT '' COMMENT 'status passed to the controllers',
  `ATTSTATUS` int NULL DEFAULT 0 COMMENT 'attendance flag, 0 takes part',
  `SUBSYSTEM` varchar(10) NULL DEFAULT '' COMMENT 'subsystems',
  `FINGER_MARK` varchar(10) NULL DEFAULT '' COMMENT 'fingerprint mark',
  `STATUS` int NULL DEFAULT 1 COMMENT '1 active, 0 removed',
  `MEMO` varchar(500) NULL DEFAULT '' COMMENT 'remark',
  `OWNER_ACCESS_RIGHT_STATE` int NULL DEFAULT 2 COMMENT '1 has rights, 2 none',
  `FingerPrint1Data` text NULL COMMENT 'fingerprint template 1',
  `FingerPrint2Data` text NULL COMMENT 'fingerprint template 2',
  `FingerPrint3Data` text NULL COMMENT 'fingerprint template 3',
  `FingerPrint1Property` varchar(50) NULL DEFAULT '' COMMENT 'fingerprint property 1',
  `FingerPrint2Property` varchar(50) NULL DEFAULT '' COMMENT 'fingerprint property 2',
  `FingerPrint3Property` varchar(50) NULL DEFAULT '' COMMENT 'fingerprint property 3',
  `FirstEnter` int NULL DEFAULT 0 COMMENT 'first-entry flag passed to the controllers',
  PRIMARY KEY (`OWNER_CODE`),
  KEY `IX_OWNER_CARD_NUMBER` (`CARD_NUMBER`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `ACM_DEV_CONTROL` (
  `DEVICE_CODE` int NOT NULL COMMENT 'controller number',
  `DEVICE_IP` varchar(50) NULL DEFAULT '' COMMENT 'address',
  `DEVICE_PORT` varchar(10) NULL DEFAULT '' COMMENT 'port',
  `DEVICE_SN` varchar(100) NULL DEFAULT '' COMMENT 'serial number',
  `DEVICE_Type` varchar(50) NULL DEFAULT '' COMMENT 'type',
  `DEVICE_LOGIN_USER` varchar(50) NULL DEFAULT '' COMMENT 'login user of the controller',
  `DEVICE_LOGIN_PWD` varchar(100) NULL DEFAULT '' COMMENT 'login password of the controller',
  `SOFTWARE_VERSION` varchar(100) NULL DEFAULT '' COMMENT 'firmware version',
  `SUBNET_MASK` varchar(50) NULL DEFAULT '' COMMENT 'subnet mask',
  `GATEWAY` varchar(50) NULL DEFAULT '' COMMENT 'gateway',
  `PROJECT_PWD` varchar(50) NULL DEFAULT '' COMMENT 'project password',
  `MASTER_CARD` varchar(50) NULL DEFAULT '' COMMENT 'master card',
  `CARD_NUM` int NULL DEFAULT 0 COMMENT 'card capacity',
  `PWD_NUM` int NULL DEFAULT 0 COMMENT 'password capacity',
  `RECORD_NUM` int NULL DEFAULT 0 COMMENT 'record capacity',
  `AREAR_ID` varchar(50) NULL DEFAULT '' COMMENT 'own id of the area',
  `FULL_AREA_NAME` varchar(2000) NULL DEFAULT '' COMMENT 'full area name',
  `CONTROL_DOORS` varchar(500) NULL DEFAULT '' COMMENT 'doors of the controller',
  `DEVICE_Memo` varchar(255) NULL DEFAULT '' COMMENT 'remark',
  `ENABLE` int NULL DEFAULT 1 COMMENT '1 enabled, 0 disabled',
  PRIMARY KEY (`DEVICE_CODE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `ACM_DEV_DOOR` (
  `ID` int unsigned NOT NULL AUTO_INCREMENT,
  `DEVICE_CODE` int NOT NULL COMMENT 'controller number',
  `DOOR_CODE` int NOT NULL COMMENT 'door number on the controller',
  `DOOR_NAME` varchar(100) NULL DEFAULT '' COMMENT 'door name',
  `DOOR_INDEX` int NULL DEFAULT 0 COMMENT '-1 marks a door no longer on the controller',
  `ENABLE` int NULL DEFAULT 1 COMMENT 'enable flag',
  `IN_READER_ENABLE` int NULL DEFAULT 1 COMMENT 'entry reader enabled',
  `OUT_READER_ENABLE` int NULL DEFAULT 1 COMMENT 'exit reader enabled',
  `IN_READER_NAME` varchar(100) NULL DEFAULT '' COMMENT 'entry reader name',
  `OUT_READER_NAME` varchar(100) NULL DEFAULT '' COMMENT 'exit reader name',
  `IN_READER_TYPE` int NULL DEFAULT 0 COMMENT 'entry reader type',
  `OUT_READER_TYEP` int NULL DEFAULT 0 COMMENT 'exit reader type',
  `OPEN_MODE` int NULL DEFAULT 0 COMMENT 'open mode',
  `LOCK_HOLD_DURATION` int NULL DEFAULT 0 COMMENT 'lock hold duration',
  `CLOSE_TIMEOUT` int NULL DEFAULT 0 COMMENT 'close time-out',
  `OPEN_TIME_TEMP` varchar(50) NULL DEFAULT '' COMMENT 'open time template',
  `HOLIDAY_TIME_TEMP` varchar(50) NULL DEFAULT '' COMMENT 'holiday time template',
  `SECTION_TIME_TEMP` varchar(50) NULL DEFAULT '' COMMENT 'section time template',
  PRIMARY KEY (`ID`),
  KEY `IX_DEV_DOOR_CODE` (`DEVICE_CODE`, `DOOR_CODE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `ACM_RECORD` (
  `ID` bigint unsigned NOT NULL AUTO_INCREMENT,
  `DEVICE_CODE` varchar(50) NULL DEFAULT '' COMMENT 'controller number',
  `UNIT_SEQ` varchar(10) NULL DEFAULT '' COMMENT 'unit number',
  `CHANNEL_SEQ` varchar(10) NULL DEFAULT '' COMMENT 'door number',
  `CHANNEL_NAME` varchar(100) NULL DEFAULT '' COMMENT 'door name',
  `OWNER_CODE` varchar(50) NULL DEFAULT '' COMMENT 'person number',
  `OWNER_NAME` varchar(2000) NULL DEFAULT '' COMMENT 'department of the person',
  `CARD_NUMBER` varchar(50) NULL DEFAULT '' COMMENT 'card number',
  `SWIPE_NAME` varchar(100) NULL DEFAULT '' COMMENT 'name of the person who swiped',
  `SWIPE_TIME` datetime NULL DEFAULT NULL COMMENT 'time of the event',
  `OPERATE_NAME` varchar(100) NULL DEFAULT '' COMMENT 'operation',
  `OPEN_TYPE` varchar(50) NULL DEFAULT '' COMMENT 'open type',
  `OPEN_RESULT` varchar(50) NULL DEFAULT '' COMMENT 'open result',
  `OPERATE_TIME` datetime NULL DEFAULT NULL COMMENT 'time the row was written',
  `PICTURE1` varchar(255) NULL DEFAULT '' COMMENT 'picture 1',
  `PICTURE2` varchar(255) NULL DEFAULT '' COMMENT 'picture 2',
  `PICTURE3` varchar(255) NULL DEFAULT '' COMMENT 'picture 3',
  `PICTURE4` varchar(255) NULL DEFAULT '' COMMENT 'picture 4',
  `MEMO` varchar(2000) NULL DEFAULT '' COMMENT 'remark',
  PRIMARY KEY (`ID`),
  KEY `IX_RECORD_SWIPE_TIME` (`SWIPE_TIME`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `ACM_ALARMLOG` (
  `ID` bigint unsigned NOT NULL AUTO_INCREMENT,
  `DEVICE_CODE` varchar(50) NULL DEFAULT '' COMMENT 'controller number',
  `UNIT_TYPE` varchar(10) NULL DEFAULT '' COMMENT 'unit type',
  `UNIT_SEQ` varchar(10) NULL DEFAULT '' COMMENT 'unit number',
  `CHANNEL_SEQ` varchar(10) NULL DEFAULT '' COMMENT 'door number',
  `CHANNEL_NAME` varchar(100) NULL DEFAULT '' COMMENT 'door name',
  `ALARM_STAT` varchar(10) NULL DEFAULT '' COMMENT 'alarm state',
  `ALARM_TYPE` varchar(10) NULL DEFAULT '' COMMENT 'alarm type',
  `ALARM_DATE` datetime NULL DEFAULT NULL COMMENT 'alarm time',
  `ALARM_GRADE` varchar(10) NULL DEFAULT '' COMMENT 'alarm grade',
  `ALARM_PICTURE` varchar(500) NULL DEFAULT '' COMMENT 'picture',
  `ALARM_PICTURE_SIZE` varchar(20) NULL DEFAULT '' COMMENT 'picture size',
  `ALARM_CODE` varchar(50) NULL DEFAULT '' COMMENT 'alarm code',
  `HANDLE_USER` varchar(2000) NULL DEFAULT '' COMMENT 'handled by',
  `HANDLE_DATE` varchar(20) NULL DEFAULT '' COMMENT 'handled at',
  `HANDEL_MESSAGE` varchar(500) NULL DEFAULT '' COMMENT 'handling remark',
  `HANDLE_STAT` varchar(10) NULL DEFAULT '' COMMENT 'handling state',
  `DEVICE_NAME` varchar(100) NULL DEFAULT '' COMMENT 'controller name or address',
  PRIMARY KEY (`ID`),
  KEY `IX_ALARMLOG_DATE` (`ALARM_DATE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `ACM_TIME_GROUP` (
  `GROUP_NUMBNER` int NOT NULL COMMENT 'slot number 1 to 128',
  `GROUP_NAME` varchar(100) NULL DEFAULT '' COMMENT 'name; empty marks a free slot',
  `REPEAT_TYPE` int NULL DEFAULT 3 COMMENT 'repeat type',
  `MEMO` varchar(255) NULL DEFAULT '' COMMENT 'remark',
  `Oper_Type` int NULL DEFAULT 0 COMMENT '0 written, 1 added, 2 changed, 3 deleted',
  PRIMARY KEY (`GROUP_NUMBNER`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `ACM_TIME` (
  `ID` int unsigned NOT NULL AUTO_INCREMENT,
  `TIME_TEMP_ID` int NOT NULL COMMENT 'slot number of the time group',
  `WEEEK_INDEX` int NOT NULL COMMENT 'day of the week',
  `TIME_START1` varchar(5) NULL DEFAULT '00:00',
  `TIME_END1` varchar(5) NULL DEFAULT '00:00',
  `TIME_START2` varchar(5) NULL DEFAULT '00:00',
  `TIME_END2` varchar(5) NULL DEFAULT '00:00',
  `TIME_START3` varchar(5) NULL DEFAULT '00:00',
  `TIME_END3` varchar(5) NULL DEFAULT '00:00',
  `TIME_START4` varchar(5) NULL DEFAULT '00:00',
  `TIME_END4` varchar(5) NULL DEFAULT '00:00',
  `TIME_Count` int NULL DEFAULT 0 COMMENT 'segments in use',
  PRIMARY KEY (`ID`),
  KEY `IX_TIME_TEMP_ID` (`TIME_TEMP_ID`, `WEEEK_INDEX`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `ACM_HOLIDAY` (
  `HOLIDAY_NUMBNER` int NOT NULL COMMENT 'slot number 1 to 128',
  `HOLIDAY_NAME` varchar(100) NULL DEFAULT '' COMMENT 'name; empty marks a free slot',
  `TIME_TEMP_ID` int NULL DEFAULT 0 COMMENT 'time-group slot of the holiday',
  `START_DATE` varchar(10) NULL DEFAULT '' COMMENT 'first day, yyyy-MM-dd',
  `END_DATE` varchar(10) NULL DEFAULT '' COMMENT 'last day, yyyy-MM-dd',
  `MEMO` varchar(255) NULL DEFAULT '' COMMENT 'remark',
  `Oper_Type` int NULL DEFAULT 0 COMMENT '0 written, 1 added, 2 changed, 3 deleted',
  PRIMARY KEY (`HOLIDAY_NUMBNER`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `ACM_COMBOCARD_GROUP` (
  `GROUP_ID` varchar(50) NOT NULL COMMENT 'group id',
  `DOORNO` int NULL DEFAULT 0 COMMENT 'door number',
  `DEVICENO` int NULL DEFAULT 0 COMMENT 'controller number',
  `VALIDPERSONCOUNT` int NULL DEFAULT 0,
  `GROUPCOUNT` int NULL DEFAULT 4,
  `VALIDGROUPCOUNT` int NULL DEFAULT 4,
  `ENABLE` int NULL DEFAULT 1 COMMENT '1 enabled, 0 disabled',
  `SMALLGROUP1_VALIDPERSONCOUNT` int NULL DEFAULT 1,
  `SMALLGROUP2_VALIDPERSONCOUNT` int NULL DEFAULT 1,
  `SMALLGROUP3_VALIDPERSONCOUNT` int NULL DEFAULT 1,
  `SMALLGROUP4_VALIDPERSONCOUNT` int NULL DEFAULT 1,
  `SMALLGROUP5_VALIDPERSONCOUNT` int NULL DEFAULT 1,
  PRIMARY KEY (`GROUP_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `ACM_COMBOCARD_PERSON` (
  `GROUP_ID` varchar(50) NOT NULL COMMENT 'group id',
  `SMALLGROUPNO` int NOT NULL COMMENT 'small group 1 to 5',
  `CARDID` varchar(50) NOT NULL DEFAULT '' COMMENT 'card number',
  `OPENTYPE` int NULL DEFAULT 0 COMMENT 'opening type',
  KEY `IX_COMBOCARD_PERSON_GROUP` (`GROUP_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The cards of the persons in service by their one form (upper-case
-- hexadecimal of 8 digits where the card is such a number): one person a
-- card. The upgrade adds the triggers of ACM_owner that keep it.
CREATE TABLE `ACM_OWNER_CARD` (
  `CARD_KEY` varchar(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL COMMENT 'a card of the person in its one form (fCardKey)',
  `OWNER_CODE` varchar(50) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL COMMENT 'person number',
  PRIMARY KEY (`CARD_KEY`),
  KEY `IX_OWNER_CARD_OWNER` (`OWNER_CODE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin COMMENT='the cards of the persons in service, one person a card; kept by the triggers of ACM_owner';

-- Cards of deleted persons still to be taken off a controller; every
-- download of any client takes them up.
CREATE TABLE `ACM_CARD_REMOVAL` (
  `DEVICE_CODE` int unsigned NOT NULL COMMENT 'controller number',
  `CARD_NUMBER` varchar(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL COMMENT 'the card as its person held it',
  `OWNER_CODE` varchar(50) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL COMMENT 'the person it belonged to',
  `SEND_STAMP` bigint NULL DEFAULT NULL COMMENT 'the download that read it last',
  PRIMARY KEY (`DEVICE_CODE`, `CARD_NUMBER`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin COMMENT='cards of deleted persons to remove from the controllers; every download of any client takes them up';
