-- The tables of a client database as the version before utf8mb4 made them:
-- initDataBase.sql and the upgrade of that version, every table in the 3-byte
-- utf8 character set, with the change tables of a client at 10.0.0.1. The schema
-- upgrade test loads it to check that today's upgrade converts such a database.

CREATE TABLE `167772161_device_right_change` (
  `OWNER_CODE` varchar(50) NOT NULL COMMENT 'person number',
  `DOOR_CODE` int(10) unsigned NOT NULL COMMENT 'door number',
  `DEVICE_CODE` int(10) unsigned NOT NULL COMMENT 'controller number',
  `TIME_TEMPLATE_ID` varchar(50) DEFAULT NULL COMMENT 'time-period number',
  `Oper_Type` int(11) NOT NULL DEFAULT 1 COMMENT '1 add, 2 modify, 3 delete, 0 no change',
  `RecNumber` bigint(20) DEFAULT -1 COMMENT 'record number in the controller',
  `SyncOK` int(11) DEFAULT 0 COMMENT '1 when the download to the controller succeeded',
  PRIMARY KEY (`OWNER_CODE`,`DEVICE_CODE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_bin COMMENT='changes of the device right table';
CREATE TABLE `167772161_role_right_change` (
  `OWNER_CODE` varchar(50) NOT NULL COMMENT 'person number',
  `ROLE_CODE` int(10) unsigned DEFAULT NULL COMMENT 'role number',
  `OLD_ROLE_CODE` int(11) DEFAULT -1 COMMENT 'previous role number',
  `TIME_TEMPLATE_ID` varchar(50) DEFAULT NULL COMMENT 'time-period number',
  `Oper_Type` int(11) NOT NULL DEFAULT 1 COMMENT '1 add, 2 modify, 3 delete, 0 no change',
  `RecNumber` bigint(20) DEFAULT -1 COMMENT 'record number in the controller; also the card number downloaded before',
  `SyncOK` int(11) DEFAULT 0 COMMENT '1 when the download to the controller succeeded',
  PRIMARY KEY (`OWNER_CODE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_bin COMMENT='changes of the assignment of persons to roles';
CREATE TABLE `acm_access_device_right` (
  `ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  `OWNER_CODE` varchar(50) NOT NULL COMMENT 'person number',
  `DOOR_CODE` int(10) unsigned NOT NULL COMMENT 'door number',
  `DEVICE_CODE` int(10) unsigned DEFAULT NULL COMMENT 'controller number',
  `TIME_TEMPLATE_ID` varchar(50) DEFAULT NULL COMMENT 'time-period number',
  `Oper_Type` int(11) NOT NULL DEFAULT 0 COMMENT '1 add, 2 modify, 3 delete, 0 no change',
  `RecNumber` bigint(20) DEFAULT -1 COMMENT 'record number in the controller',
  PRIMARY KEY (`ID`),
  UNIQUE KEY `ACM_ACCESS_DEVICE_RIGHT_INDEX_CODE` (`OWNER_CODE`,`DEVICE_CODE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_bin COMMENT='device right information';
CREATE TABLE `acm_access_role` (
  `ROLE_CODE` int(10) unsigned NOT NULL COMMENT 'role number',
  `ROLE_NAME` varchar(100) DEFAULT NULL COMMENT 'role name',
  `OPERATE_TIME` datetime DEFAULT NULL COMMENT 'time of the last change',
  PRIMARY KEY (`ROLE_CODE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_bin;
CREATE TABLE `acm_access_role_door` (
  `ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  `DOOR_CODE` int(10) unsigned DEFAULT NULL COMMENT 'door number',
  `DEVICE_CODE` int(10) unsigned DEFAULT NULL COMMENT 'controller number',
  `ROLE_CODE` int(10) unsigned DEFAULT NULL COMMENT 'role number',
  `Oper_Type` int(11) NOT NULL DEFAULT 1 COMMENT '1 add, 2 modify, 3 delete, 0 no change',
  `OPERATE_TIME` datetime DEFAULT NULL COMMENT 'time of the change',
  PRIMARY KEY (`ID`),
  UNIQUE KEY `ACM_ACCESS_ROLE_DOOR_INDEX_CODE` (`ROLE_CODE`,`DOOR_CODE`,`DEVICE_CODE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_bin COMMENT='assignment of roles to doors';
CREATE TABLE `acm_access_role_right` (
  `ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  `OWNER_CODE` varchar(50) NOT NULL COMMENT 'person number',
  `ROLE_CODE` int(10) unsigned DEFAULT NULL COMMENT 'role number',
  `OLD_ROLE_CODE` int(11) DEFAULT -1 COMMENT 'previous role of the person',
  `TIME_TEMPLATE_ID` varchar(50) DEFAULT NULL COMMENT 'time-period number',
  `Oper_Type` int(11) NOT NULL DEFAULT 0 COMMENT '1 add, 2 modify, 3 delete, 0 no change',
  `RecNumber` bigint(20) DEFAULT -1 COMMENT 'record number in the controller; also the card number downloaded before',
  PRIMARY KEY (`ID`),
  UNIQUE KEY `ACM_ACCESS_ROLE_RIGHT_INDEX_CODE` (`OWNER_CODE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_bin COMMENT='assignment of persons to roles';
CREATE TABLE `acm_alarmlog` (
  `ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  `DEVICE_CODE` varchar(50) DEFAULT '' COMMENT 'controller number',
  `UNIT_TYPE` varchar(10) DEFAULT '' COMMENT 'unit type',
  `UNIT_SEQ` varchar(10) DEFAULT '' COMMENT 'unit number',
  `CHANNEL_SEQ` varchar(10) DEFAULT '' COMMENT 'door number',
  `CHANNEL_NAME` varchar(100) DEFAULT '' COMMENT 'door name',
  `ALARM_STAT` varchar(10) DEFAULT '' COMMENT 'alarm state',
  `ALARM_TYPE` varchar(10) DEFAULT '' COMMENT 'alarm type',
  `ALARM_DATE` datetime DEFAULT NULL COMMENT 'alarm time',
  `ALARM_GRADE` varchar(10) DEFAULT '' COMMENT 'alarm grade',
  `ALARM_PICTURE` varchar(255) DEFAULT '' COMMENT 'picture',
  `ALARM_PICTURE_SIZE` varchar(20) DEFAULT '' COMMENT 'picture size',
  `ALARM_CODE` varchar(50) DEFAULT '' COMMENT 'alarm code',
  `HANDLE_USER` varchar(50) DEFAULT '' COMMENT 'handled by',
  `HANDLE_DATE` varchar(20) DEFAULT '' COMMENT 'handled at',
  `HANDEL_MESSAGE` varchar(500) DEFAULT '' COMMENT 'handling remark',
  `HANDLE_STAT` varchar(10) DEFAULT '' COMMENT 'handling state',
  `DEVICE_NAME` varchar(100) DEFAULT '' COMMENT 'controller name or address',
  PRIMARY KEY (`ID`),
  UNIQUE KEY `IX_ALARMLOG_EVENT` (`DEVICE_CODE`,`CHANNEL_SEQ`,`UNIT_SEQ`,`ALARM_TYPE`,`ALARM_STAT`,`ALARM_DATE`,`ALARM_PICTURE`),
  KEY `IX_ALARMLOG_DATE` (`ALARM_DATE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
CREATE TABLE `acm_arear` (
  `AREAR_ID` varchar(50) NOT NULL DEFAULT '' COMMENT 'own id, last 17 characters of FATHER_AREAR_ID',
  `AREAR_TID` varchar(2000) DEFAULT '' COMMENT 'id path, as FATHER_AREAR_ID',
  `FATHER_AREAR_ID` varchar(2000) DEFAULT '' COMMENT 'id path from the root',
  `FULL_NAME` varchar(2000) DEFAULT '' COMMENT 'names from the root joined by backslashes',
  `AREAR_MEMO` varchar(255) DEFAULT '' COMMENT 'remark',
  KEY `IX_AREAR_ID` (`AREAR_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
CREATE TABLE `acm_attendance_person_record` (
  `ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  `OWNER_DEP` varchar(500) DEFAULT NULL COMMENT 'department',
  `CARD_NUMBER` varchar(10) DEFAULT NULL COMMENT 'access card number',
  `PERSON_CODE` varchar(50) DEFAULT NULL COMMENT 'person number',
  `PERSON_NAME` varchar(50) DEFAULT NULL COMMENT 'person name',
  `ATT_TYPE` int(11) DEFAULT -1 COMMENT 'attendance type: -1 not added, 0 none, 1 normal, 2 weekend overtime, 3 holiday',
  `CHECK_DATE` varchar(10) DEFAULT NULL COMMENT 'attendance date',
  `CHECKIN_TIME` varchar(20) DEFAULT NULL COMMENT 'check-in time',
  `CHECKIN_RESULT` int(11) DEFAULT NULL COMMENT 'check-in result: 0 normal, 1 late, 2 absent, 3 overtime',
  `CHECKIN_LATETIME` int(11) DEFAULT 0 COMMENT 'lateness in minutes',
  `CHECKOUT_TIME` varchar(20) DEFAULT NULL COMMENT 'check-out time',
  `CHECKOUT_RESULT` int(11) DEFAULT NULL COMMENT 'check-out result: 0 normal, 1 late, 2 absent, 3 overtime',
  `CHECKOUT_EARLYTIME` int(11) DEFAULT 0 COMMENT 'early leave in minutes',
  `CHECKOUT_OVERTIME` int(11) DEFAULT 0 COMMENT 'overtime in minutes',
  `AWAY_DAY` int(11) DEFAULT 0 COMMENT 'half days of absence',
  `Check_DAY` int(11) DEFAULT 0 COMMENT 'days of attendance',
  `FOOD_TIMES` int(11) DEFAULT 0 COMMENT 'number of meal allowances',
  `DUPTYCHECK_PERSON` varchar(10) DEFAULT NULL COMMENT 'person who signed in place of another',
  `DUPTYCHECK_TYPE` int(11) DEFAULT 0 COMMENT 'substitute signing: 0 none, 1 check-in, 2 check-out, 3 both',
  `OPERATE_TIME` datetime DEFAULT NULL COMMENT 'time the row was written',
  `MEMO` varchar(255) DEFAULT NULL COMMENT 'description',
  PRIMARY KEY (`ID`),
  UNIQUE KEY `IX_ATTENDANCE_PERSON_CARDNUMBERTIME` (`PERSON_CODE`,`CHECK_DATE`),
  KEY `IX_ATTENDANCE_PERSON_CHECK_DATE` (`CHECK_DATE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_bin COMMENT='personal attendance information';
CREATE TABLE `acm_attendance_record` (
  `ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  `DEVICE_CODE` varchar(50) NOT NULL COMMENT 'controller number',
  `DOOR_SEQ` int(11) DEFAULT NULL COMMENT 'door number',
  `READER_SEQ` varchar(10) NOT NULL COMMENT 'reader number',
  `DOOR_NAME` varchar(50) NOT NULL COMMENT 'door name',
  `READER_NAME` varchar(50) NOT NULL COMMENT 'reader name',
  `OWNER_AREA` varchar(500) DEFAULT NULL COMMENT 'area',
  `OWNER_DEP` varchar(500) DEFAULT NULL COMMENT 'department',
  `CARD_NUMBER` varchar(10) DEFAULT NULL COMMENT 'access card number',
  `SWIPE_CODE` varchar(50) DEFAULT NULL COMMENT 'person number of the person who swiped',
  `SWIPE_NAME` varchar(50) DEFAULT NULL COMMENT 'name of the person who swiped',
  `SWIPE_TIME` datetime DEFAULT NULL COMMENT 'swipe time',
  `OPERATE_TIME` datetime DEFAULT NULL COMMENT 'time the row was written',
  `MEMO` varchar(255) DEFAULT NULL COMMENT 'description',
  PRIMARY KEY (`ID`),
  UNIQUE KEY `IX_ATTENDANCE_CARDNUMBERTIME` (`DEVICE_CODE`,`DOOR_SEQ`,`READER_SEQ`,`CARD_NUMBER`,`SWIPE_TIME`),
  KEY `IX_ATTENDANCE_SWIPE_TIME` (`SWIPE_TIME`,`SWIPE_CODE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_bin COMMENT='attendance record information';
CREATE TABLE `acm_attendance_timegroup_info` (
  `ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  `ATTENDANCE_CODE` varchar(50) CHARACTER SET utf8mb3 COLLATE utf8mb3_bin NOT NULL COMMENT 'number of the rule set',
  `LATENUMBERISLATE` int(11) NOT NULL DEFAULT 5 COMMENT 'lateness up to which an arrival is not late',
  `LATENUMBERISAWAY` int(11) NOT NULL DEFAULT 60 COMMENT 'lateness from which an arrival is absence',
  `LATEAWAYQAUALDAY` tinyint(4) NOT NULL DEFAULT 1 COMMENT 'half days of absence for such an arrival',
  `LEAVENUMBERISEARLY` int(11) NOT NULL DEFAULT 5 COMMENT 'early leave up to which a departure is not early',
  `LEAVENUMBERISAWAY` int(11) NOT NULL DEFAULT 60 COMMENT 'early leave from which a departure is absence',
  `LEAVEAWAYQAUALDAY` tinyint(4) NOT NULL DEFAULT 1 COMMENT 'half days of absence for such a departure',
  `NUMBERISOVER` int(11) NOT NULL DEFAULT 60 COMMENT 'time after work from which work is overtime',
  `CARDEVENTNUMBER` int(11) NOT NULL DEFAULT 2 COMMENT 'swipes per day',
  `WORKTIME1` varchar(5) NOT NULL DEFAULT '08:30' COMMENT 'start of work, period 1',
  `OFFWORKTIME1` varchar(5) NOT NULL DEFAULT '17:30' COMMENT 'end of work, period 1',
  `WORKTIME2` varchar(5) NOT NULL DEFAULT '00:00' COMMENT 'start of work, period 2',
  `OFFWORKTIME2` varchar(5) NOT NULL DEFAULT '00:00' COMMENT 'end of work, period 2',
  `WORKTIMESAT` varchar(5) NOT NULL DEFAULT '08:30' COMMENT 'Saturday start',
  `OFFWORKTIMESAT` varchar(5) NOT NULL DEFAULT '17:30' COMMENT 'Saturday end',
  `WORKTIMESUN` varchar(5) NOT NULL DEFAULT '08:30' COMMENT 'Sunday start',
  `OFFWORKTIMESUN` varchar(5) NOT NULL DEFAULT '17:30' COMMENT 'Sunday end',
  `SATSUNATT` varchar(2) NOT NULL DEFAULT '00' COMMENT 'Saturday and Sunday: 0 none, 1 normal, 2 overtime',
  `USER_UPDATETIME` datetime DEFAULT NULL COMMENT 'time of the last change',
  PRIMARY KEY (`ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
CREATE TABLE `acm_combocard_group` (
  `GROUP_ID` varchar(50) NOT NULL COMMENT 'group id',
  `DOORNO` int(11) DEFAULT 0 COMMENT 'door number',
  `DEVICENO` int(11) DEFAULT 0 COMMENT 'controller number',
  `VALIDPERSONCOUNT` int(11) DEFAULT 0,
  `GROUPCOUNT` int(11) DEFAULT 4,
  `VALIDGROUPCOUNT` int(11) DEFAULT 4,
  `ENABLE` int(11) DEFAULT 1 COMMENT '1 enabled, 0 disabled',
  `SMALLGROUP1_VALIDPERSONCOUNT` int(11) DEFAULT 1,
  `SMALLGROUP2_VALIDPERSONCOUNT` int(11) DEFAULT 1,
  `SMALLGROUP3_VALIDPERSONCOUNT` int(11) DEFAULT 1,
  `SMALLGROUP4_VALIDPERSONCOUNT` int(11) DEFAULT 1,
  `SMALLGROUP5_VALIDPERSONCOUNT` int(11) DEFAULT 1,
  PRIMARY KEY (`GROUP_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
CREATE TABLE `acm_combocard_person` (
  `GROUP_ID` varchar(50) NOT NULL COMMENT 'group id',
  `SMALLGROUPNO` int(11) NOT NULL COMMENT 'small group 1 to 5',
  `CARDID` varchar(50) NOT NULL DEFAULT '' COMMENT 'card number',
  `OPENTYPE` int(11) DEFAULT 0 COMMENT 'opening type',
  KEY `IX_COMBOCARD_PERSON_GROUP` (`GROUP_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
CREATE TABLE `acm_dept` (
  `DEPT_ID` varchar(50) NOT NULL DEFAULT '' COMMENT 'own id, last 17 characters of FATHER_DEPT_ID',
  `DEPT_NAME` varchar(2000) DEFAULT '' COMMENT 'id path, as FATHER_DEPT_ID',
  `FATHER_DEPT_ID` varchar(2000) DEFAULT '' COMMENT 'id path from the root',
  `FULL_NAME` varchar(2000) DEFAULT '' COMMENT 'names from the root joined by backslashes',
  `DEPT_MEMO` varchar(255) DEFAULT '' COMMENT 'remark',
  KEY `IX_DEPT_ID` (`DEPT_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
CREATE TABLE `acm_dev_control` (
  `DEVICE_CODE` int(11) NOT NULL COMMENT 'controller number',
  `DEVICE_IP` varchar(50) DEFAULT '' COMMENT 'address',
  `DEVICE_PORT` varchar(10) DEFAULT '' COMMENT 'port',
  `DEVICE_SN` varchar(100) DEFAULT '' COMMENT 'serial number',
  `DEVICE_Type` varchar(50) DEFAULT '' COMMENT 'type',
  `DEVICE_LOGIN_USER` varchar(50) DEFAULT '' COMMENT 'login user of the controller',
  `DEVICE_LOGIN_PWD` varchar(100) DEFAULT '' COMMENT 'login password of the controller',
  `SOFTWARE_VERSION` varchar(100) DEFAULT '' COMMENT 'firmware version',
  `SUBNET_MASK` varchar(50) DEFAULT '' COMMENT 'subnet mask',
  `GATEWAY` varchar(50) DEFAULT '' COMMENT 'gateway',
  `PROJECT_PWD` varchar(50) DEFAULT '' COMMENT 'project password',
  `MASTER_CARD` varchar(50) DEFAULT '' COMMENT 'master card',
  `CARD_NUM` int(11) DEFAULT 0 COMMENT 'card capacity',
  `PWD_NUM` int(11) DEFAULT 0 COMMENT 'password capacity',
  `RECORD_NUM` int(11) DEFAULT 0 COMMENT 'record capacity',
  `AREAR_ID` varchar(50) DEFAULT '' COMMENT 'own id of the area',
  `FULL_AREA_NAME` varchar(2000) DEFAULT '' COMMENT 'full area name',
  `CONTROL_DOORS` varchar(50) DEFAULT '' COMMENT 'doors of the controller',
  `DEVICE_Memo` varchar(255) DEFAULT '' COMMENT 'remark',
  `ENABLE` int(11) DEFAULT 1 COMMENT '1 enabled, 0 disabled',
  PRIMARY KEY (`DEVICE_CODE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
CREATE TABLE `acm_dev_door` (
  `ID` int(10) unsigned NOT NULL AUTO_INCREMENT,
  `DEVICE_CODE` int(11) NOT NULL COMMENT 'controller number',
  `DOOR_CODE` int(11) NOT NULL COMMENT 'door number on the controller',
  `DOOR_NAME` varchar(100) DEFAULT '' COMMENT 'door name',
  `DOOR_INDEX` int(11) DEFAULT 0 COMMENT '-1 marks a door no longer on the controller',
  `ENABLE` int(11) DEFAULT 1 COMMENT 'enable flag',
  `IN_READER_ENABLE` int(11) DEFAULT 1 COMMENT 'entry reader enabled',
  `OUT_READER_ENABLE` int(11) DEFAULT 1 COMMENT 'exit reader enabled',
  `IN_READER_NAME` varchar(100) DEFAULT '' COMMENT 'entry reader name',
  `OUT_READER_NAME` varchar(100) DEFAULT '' COMMENT 'exit reader name',
  `IN_READER_TYPE` int(11) DEFAULT 0 COMMENT 'entry reader type',
  `OUT_READER_TYEP` int(11) DEFAULT 0 COMMENT 'exit reader type',
  `OPEN_MODE` int(11) DEFAULT 0 COMMENT 'open mode',
  `LOCK_HOLD_DURATION` int(11) DEFAULT 0 COMMENT 'lock hold duration',
  `CLOSE_TIMEOUT` int(11) DEFAULT 0 COMMENT 'close time-out',
  `OPEN_TIME_TEMP` varchar(50) DEFAULT '' COMMENT 'open time template',
  `HOLIDAY_TIME_TEMP` varchar(50) DEFAULT '' COMMENT 'holiday time template',
  `SECTION_TIME_TEMP` varchar(50) DEFAULT '' COMMENT 'section time template',
  `READERS_ATTENDANCE` varchar(2) DEFAULT NULL,
  `AREANAME` varchar(500) CHARACTER SET utf8mb3 COLLATE utf8mb3_bin DEFAULT NULL COMMENT 'AREANAME',
  `ROLE_IDS` varchar(500) CHARACTER SET utf8mb3 COLLATE utf8mb3_bin DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `IX_DEV_DOOR_CODE` (`DEVICE_CODE`,`DOOR_CODE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
CREATE TABLE `acm_holiday` (
  `HOLIDAY_NUMBNER` int(11) NOT NULL COMMENT 'slot number 1 to 128',
  `HOLIDAY_NAME` varchar(100) DEFAULT '' COMMENT 'name; empty marks a free slot',
  `HOLIDAY_TYPE` int(11) DEFAULT NULL,
  `TIME_TEMP_ID` int(11) DEFAULT 0 COMMENT 'time-group slot of the holiday',
  `START_DATE` varchar(10) DEFAULT '' COMMENT 'first day, yyyy-MM-dd',
  `END_DATE` varchar(10) DEFAULT '' COMMENT 'last day, yyyy-MM-dd',
  `MEMO` varchar(255) DEFAULT '' COMMENT 'remark',
  `Oper_Type` int(11) DEFAULT 0 COMMENT '0 written, 1 added, 2 changed, 3 deleted',
  PRIMARY KEY (`HOLIDAY_NUMBNER`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
CREATE TABLE `acm_lmtq_changerecord` (
  `PWID` int(10) unsigned DEFAULT NULL COMMENT 'position id',
  `USERID` varchar(50) NOT NULL COMMENT 'user number',
  `CARDID` varchar(20) DEFAULT NULL COMMENT 'card number in the customer system',
  `TOVANA_CARDID` varchar(20) DEFAULT NULL COMMENT 'access-control card number',
  `USERNAME` varchar(80) DEFAULT NULL COMMENT 'user name',
  `START_TIME` varchar(40) DEFAULT NULL COMMENT 'start time',
  `END_TIME` varchar(40) DEFAULT NULL COMMENT 'end time',
  `USER_Type` int(11) NOT NULL DEFAULT 1 COMMENT 'user type',
  `DEV_IP` varchar(500) DEFAULT NULL COMMENT 'addresses of the controllers with rights, separated by commas',
  `OPERATE_TIME` timestamp NULL DEFAULT current_timestamp() ON UPDATE current_timestamp() COMMENT 'time of the operation',
  PRIMARY KEY (`USERID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_bin;
CREATE TABLE `acm_lmtq_changerecord_history` (
  `ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  `PWID` int(10) unsigned DEFAULT NULL COMMENT 'position id',
  `USERID` varchar(50) NOT NULL COMMENT 'user number',
  `CARDID` varchar(20) DEFAULT NULL COMMENT 'card number in the customer system',
  `TOVANA_CARDID` varchar(20) DEFAULT NULL COMMENT 'access-control card number',
  `USERNAME` varchar(80) DEFAULT NULL COMMENT 'user name',
  `START_TIME` varchar(40) DEFAULT NULL COMMENT 'start time',
  `END_TIME` varchar(40) DEFAULT NULL COMMENT 'end time',
  `USER_Type` int(11) NOT NULL DEFAULT 1 COMMENT 'user type',
  `DEV_IP` varchar(500) DEFAULT NULL COMMENT 'addresses of the controllers with rights, separated by commas',
  `OPERATE_TIME` timestamp NULL DEFAULT current_timestamp() ON UPDATE current_timestamp() COMMENT 'time of the operation',
  PRIMARY KEY (`ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_bin;
CREATE TABLE `acm_owner` (
  `OWNER_CODE` varchar(50) NOT NULL COMMENT 'person number',
  `OWNER_Name` varchar(100) DEFAULT '' COMMENT 'name',
  `OWNER_SEX` varchar(10) DEFAULT '' COMMENT 'sex',
  `OWNER_TEL` varchar(50) DEFAULT '' COMMENT 'telephone',
  `OWNER_EMAIL` varchar(100) DEFAULT '' COMMENT 'e-mail',
  `OWNER_BIRTHDAY` date DEFAULT NULL COMMENT 'birthday',
  `OWNER_ADDRESS` varchar(255) DEFAULT '' COMMENT 'address',
  `OWNER_PIC` varchar(255) DEFAULT '' COMMENT 'picture',
  `DEPT_ID` varchar(50) DEFAULT '' COMMENT 'department id',
  `DEPT_FULL_NAME` varchar(2000) DEFAULT '' COMMENT 'full department name',
  `ENGLISH_NAME` varchar(100) DEFAULT '' COMMENT 'English name',
  `NATION` varchar(50) DEFAULT '' COMMENT 'nation',
  `NATIVE_PLACE` varchar(100) DEFAULT '' COMMENT 'native place',
  `CERTIFICATE_TYPE` varchar(50) DEFAULT '' COMMENT 'certificate type',
  `IDENTITY_CARD` varchar(50) DEFAULT '' COMMENT 'identity card number',
  `SOCIAL_SAFE_ID` varchar(50) DEFAULT '' COMMENT 'social security number',
  `COMPANY` varchar(100) DEFAULT '' COMMENT 'company',
  `POSITION` varchar(100) DEFAULT '' COMMENT 'position',
  `POLITY_DEGREE` varchar(50) DEFAULT '' COMMENT 'political status',
  `EDUCATIONAL` varchar(50) DEFAULT '' COMMENT 'education',
  `MARRIAGESTATUS` varchar(20) DEFAULT '' COMMENT 'marital status',
  `OWNER_LEVEL` varchar(50) DEFAULT '' COMMENT 'level',
  `TYPE` varchar(50) DEFAULT '' COMMENT 'type',
  `CARD_NUMBER` varchar(50) DEFAULT '' COMMENT 'card number',
  `CARD_TYPE` varchar(4) CHARACTER SET utf8mb3 COLLATE utf8mb3_bin DEFAULT NULL COMMENT 'card type',
  `USE_NUMBER` int(11) DEFAULT 0 COMMENT 'number of uses',
  `START_DATE` date DEFAULT NULL COMMENT 'start of card validity',
  `END_DATE` date DEFAULT NULL COMMENT 'end of card validity',
  `JOB_DATE` date DEFAULT NULL COMMENT 'employment date',
  `LEAVE_OFFICE_DATE` date DEFAULT NULL COMMENT 'leaving date',
  `PASSWORD` varchar(50) DEFAULT '' COMMENT 'card password',
  `PANIC_CODE` varchar(50) DEFAULT '' COMMENT 'panic code',
  `ORVOSTATUS` varchar(10) DEFAULT '' COMMENT 'status passed to the controllers',
  `ATTSTATUS` int(11) DEFAULT 0 COMMENT 'attendance flag, 0 takes part',
  `SUBSYSTEM` varchar(10) DEFAULT '' COMMENT 'subsystems',
  `FINGER_MARK` varchar(10) DEFAULT '' COMMENT 'fingerprint mark',
  `STATUS` int(11) DEFAULT 1 COMMENT '1 active, 0 removed',
  `MEMO` varchar(500) DEFAULT '' COMMENT 'remark',
  `OWNER_ACCESS_RIGHT_STATE` int(11) DEFAULT 2 COMMENT '1 has rights, 2 none',
  `FingerPrint1Data` text DEFAULT NULL COMMENT 'fingerprint template 1',
  `FingerPrint2Data` text DEFAULT NULL COMMENT 'fingerprint template 2',
  `FingerPrint3Data` text DEFAULT NULL COMMENT 'fingerprint template 3',
  `FingerPrint1Property` varchar(50) DEFAULT '' COMMENT 'fingerprint property 1',
  `FingerPrint2Property` varchar(50) DEFAULT '' COMMENT 'fingerprint property 2',
  `FingerPrint3Property` varchar(50) DEFAULT '' COMMENT 'fingerprint property 3',
  `FirstEnter` int(11) DEFAULT 0 COMMENT 'first-entry flag passed to the controllers',
  `SUPERPASSWORD` varchar(20) CHARACTER SET utf8mb3 COLLATE utf8mb3_bin DEFAULT '' COMMENT 'super password',
  PRIMARY KEY (`OWNER_CODE`),
  KEY `IX_OWNER_CARD_NUMBER` (`CARD_NUMBER`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
CREATE TABLE `acm_owner_exit` (
  `OWNER_CODE` varchar(50) CHARACTER SET utf8mb3 COLLATE utf8mb3_bin NOT NULL COMMENT 'person number',
  `ROLE_CODE` int(10) unsigned DEFAULT 0 COMMENT 'role of the person, 0 none',
  `ROLE_TIME_ID` varchar(50) CHARACTER SET utf8mb3 COLLATE utf8mb3_bin DEFAULT '' COMMENT 'time template of the role right',
  `DOOR_RIGHT_DOOR` varchar(2000) CHARACTER SET utf8mb3 COLLATE utf8mb3_bin DEFAULT '' COMMENT 'device rights: TIME_TEMPLATE_ID:DEVICE_CODE:DOOR_CODE joined by commas',
  PRIMARY KEY (`OWNER_CODE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
CREATE TABLE `acm_owner_pic` (
  `OWNER_CODE` varchar(50) NOT NULL COMMENT 'person number',
  `OWNER_PIC` mediumblob DEFAULT NULL COMMENT 'picture',
  `PIC_FORMAT` varchar(20) DEFAULT 'JPG' COMMENT 'image format',
  PRIMARY KEY (`OWNER_CODE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
CREATE TABLE `acm_record` (
  `ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  `DEVICE_CODE` varchar(50) DEFAULT '' COMMENT 'controller number',
  `UNIT_SEQ` varchar(10) DEFAULT '' COMMENT 'unit number',
  `CHANNEL_SEQ` varchar(10) DEFAULT '' COMMENT 'door number',
  `CHANNEL_NAME` varchar(100) DEFAULT '' COMMENT 'door name',
  `OWNER_CODE` varchar(50) DEFAULT '' COMMENT 'person number',
  `OWNER_NAME` varchar(2000) DEFAULT '' COMMENT 'department of the person',
  `CARD_NUMBER` varchar(50) DEFAULT '' COMMENT 'card number',
  `SWIPE_CODE` varchar(50) CHARACTER SET utf8mb3 COLLATE utf8mb3_bin DEFAULT NULL COMMENT 'person number',
  `SWIPE_NAME` varchar(100) DEFAULT '' COMMENT 'name of the person who swiped',
  `SWIPE_TIME` datetime DEFAULT NULL COMMENT 'time of the event',
  `OPERATE_NAME` varchar(100) DEFAULT '' COMMENT 'operation',
  `OPEN_TYPE` varchar(50) DEFAULT '' COMMENT 'open type',
  `OPEN_RESULT` varchar(50) DEFAULT '' COMMENT 'open result',
  `OPERATE_TIME` datetime DEFAULT NULL COMMENT 'time the row was written',
  `PICTURE1` varchar(255) DEFAULT '' COMMENT 'picture 1',
  `PICTURE2` varchar(255) DEFAULT '' COMMENT 'picture 2',
  `PICTURE3` varchar(255) DEFAULT '' COMMENT 'picture 3',
  `PICTURE4` varchar(255) DEFAULT '' COMMENT 'picture 4',
  `MEMO` varchar(500) DEFAULT '' COMMENT 'remark',
  PRIMARY KEY (`ID`),
  UNIQUE KEY `IX_RECORD_EVENT` (`DEVICE_CODE`,`CHANNEL_SEQ`,`UNIT_SEQ`,`CARD_NUMBER`,`SWIPE_TIME`),
  KEY `IX_RECORD_SWIPE_TIME` (`SWIPE_TIME`),
  KEY `IX_RECORD_CARD` (`CARD_NUMBER`,`SWIPE_TIME`),
  KEY `IX_RECORD_SWIPE_CODE` (`SWIPE_CODE`,`SWIPE_TIME`),
  KEY `IX_RECORD_DOOR` (`DEVICE_CODE`,`CHANNEL_SEQ`,`SWIPE_TIME`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
CREATE TABLE `acm_sys_checkcard_info` (
  `ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  `CITY_ID` varchar(50) CHARACTER SET utf8mb3 COLLATE utf8mb3_bin NOT NULL COMMENT 'city code; 0 current settings, 1 history',
  `COMPANY_ID` varchar(50) CHARACTER SET utf8mb3 COLLATE utf8mb3_bin DEFAULT NULL COMMENT 'company code',
  `CHECKCARD_TYPE` int(11) DEFAULT 0 COMMENT 'card issuing type: 0 ID card, 1 IC card, 2 encrypted IC card',
  `CHECKCARD_PASSWORD` varchar(64) CHARACTER SET utf8mb3 COLLATE utf8mb3_bin DEFAULT NULL COMMENT 'key of the card issuer',
  `PSAMCARD_SLOT` int(11) DEFAULT 0 COMMENT 'PSAM card slot',
  `USER_UPDATETIME` datetime DEFAULT NULL COMMENT 'time the setting was stored',
  `USER_LOGINIP` varchar(50) CHARACTER SET utf8mb3 COLLATE utf8mb3_bin DEFAULT NULL COMMENT 'address of the client that stored it',
  PRIMARY KEY (`ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
CREATE TABLE `acm_sys_user` (
  `USER_ID` varchar(50) NOT NULL COMMENT 'login name',
  `USER_PWD` varchar(128) DEFAULT '',
  `MANAGE_AREA` varchar(500) DEFAULT '' COMMENT 'managed area',
  `MANAGE_DEPT` varchar(500) DEFAULT '' COMMENT 'managed department',
  `USER_TYPE` int(11) DEFAULT 0 COMMENT 'account type: 0 manager, other operator',
  `USER_LOGINTIME` varchar(20) DEFAULT '' COMMENT 'last login, yyyy-MM-dd hh:mm:ss',
  `USER_LOGINIP` varchar(50) DEFAULT '' COMMENT 'last login address',
  `USER_MEMO` varchar(255) DEFAULT '' COMMENT 'remark',
  PRIMARY KEY (`USER_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
CREATE TABLE `acm_time` (
  `ID` int(10) unsigned NOT NULL AUTO_INCREMENT,
  `TIME_TEMP_ID` int(11) NOT NULL COMMENT 'slot number of the time group',
  `WEEEK_INDEX` int(11) NOT NULL COMMENT 'day of the week',
  `TIME_START1` varchar(5) DEFAULT '00:00',
  `TIME_END1` varchar(5) DEFAULT '00:00',
  `TIME_START2` varchar(5) DEFAULT '00:00',
  `TIME_END2` varchar(5) DEFAULT '00:00',
  `TIME_START3` varchar(5) DEFAULT '00:00',
  `TIME_END3` varchar(5) DEFAULT '00:00',
  `TIME_START4` varchar(5) DEFAULT '00:00',
  `TIME_END4` varchar(5) DEFAULT '00:00',
  `TIME_Count` int(11) DEFAULT 0 COMMENT 'segments in use',
  PRIMARY KEY (`ID`),
  KEY `IX_TIME_TEMP_ID` (`TIME_TEMP_ID`,`WEEEK_INDEX`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
CREATE TABLE `acm_time_group` (
  `GROUP_NUMBNER` int(11) NOT NULL COMMENT 'slot number 1 to 128',
  `GROUP_NAME` varchar(100) DEFAULT '' COMMENT 'name; empty marks a free slot',
  `REPEAT_TYPE` int(11) DEFAULT 3 COMMENT 'repeat type',
  `MEMO` varchar(255) DEFAULT '' COMMENT 'remark',
  `Oper_Type` int(11) DEFAULT 0 COMMENT '0 written, 1 added, 2 changed, 3 deleted',
  `Update_TIME` timestamp NULL DEFAULT NULL ON UPDATE current_timestamp(),
  PRIMARY KEY (`GROUP_NUMBNER`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_general_ci;
